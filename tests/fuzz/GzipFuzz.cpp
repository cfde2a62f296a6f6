/*
 * Unpacks arbitrary bytes as gzip and ignores the result.
 */
#include "NestoUtils/text/Gunzip.h"
#include "fuzz/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StringUtils::GunzipString(fuzz::bytesOf(data, size));
    return 0;
}

#include "descriptors/PavoParser.h"
#include "fuzz/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CORVANE_KIVO::CExtPavoInfo info;
    CORVANE_KIVO::CPavoParser::parse(fuzz::writeInput("package/panel.pavo", fuzz::bytesOf(data, size)), info);
    return 0;
}

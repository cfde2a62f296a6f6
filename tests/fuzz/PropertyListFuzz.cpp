/*
 * Parses arbitrary bytes as a property list and, if that succeeds, looks up a text and an array.
 */
#include "fuzz/Fuzz.h"
#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const auto list = platform::PropertyList::parse(fuzz::bytesOf(data, size))) {
        list->textOf("CFBundleShortVersionString");
        list->arrayOf("CFBundleDocumentTypes");
    }
    return 0;
}

/*
 * Converts the same manifest content once for each of two package types, so that every input
 * reaches both.
 */
#include "descriptors/ManifestConverter.h"
#include "fuzz/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace CORVANE_KIVO;
    const std::string content(fuzz::bytesOf(data, size));
    for (const auto type : {ExtensionPackageType::Orvx, ExtensionPackageType::Hlox})
        CManifestConverter::generatePavoFromHyloManifestContent(content, type, fuzz::folder());
    return 0;
}

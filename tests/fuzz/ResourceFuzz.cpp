/*
 * Parses the input as the en_US resource file, looking for two resource ids.
 */
#include "descriptors/ResourceFileParser.h"
#include "fuzz/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace CORVANE_KIVO;
    const auto path = fuzz::writeInput("resources/en_US.xml", fuzz::bytesOf(data, size));
    ResourceMap resources;
    const ResourceIdMap ids{{"name", "NameResStr"}, {"description", "DescriptionResStr"}};
    // The parser takes the folder, not the file, so the path is cut at its last slash.
    CResourceFileParser::parseResourceFiles(path.substr(0, path.rfind('/')), ids, resources);
    return 0;
}

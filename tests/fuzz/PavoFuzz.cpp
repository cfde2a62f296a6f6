// A package's descriptor, with the configuration changes that it carries, read as an install reads them.
#include "descriptors/PavoParser.h"
#include "fuzz/Fuzz.h"
#include "hostconfig/changes/ExtConfigurationChange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CORVANE_KIVO::CExtPavoInfo info;
    CORVANE_KIVO::CPavoParser::parse(fuzz::writeInput("package/panel.pavo", fuzz::bytesOf(data, size)), info);
    if (!info.m_configChanges.empty())
        CORVANE_KIVO::CExtConfigurationChange().parse(info.m_configChanges);
    return 0;
}

// The local copy of the remote configuration, which every local user may write, and the tokens of its entries.
#include "fuzz/Fuzz.h"
#include "products/ProductTokenManager.h"
#include "products/config/WebLumoConfigParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace CORVANE_KIVO;
    const auto path = fuzz::writeInput("LumoConfigV2.xml", fuzz::bytesOf(data, size));
    std::vector<ProductCfgInfo> entries;
    std::string version;
    if (CWebLumoConfigParser::parse(path, "en_US", {}, entries, version) < 0)
        return 0;
    for (const auto& entry : entries)
        CKivoProductTokenManager::checkExpandedSize(entry.sapCode, entry.data, "/Apps/Host", "en_US");
    return 0;
}

// A manifest is read, and for a host that is installed converted and written as a descriptor.
#include <memory>

#include "descriptors/ManifestConverter.h"
#include "fuzz/Fuzz.h"
#include "products/ProductCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace CORVANE_KIVO;
    static const bool isCatalogued = [] {
        const auto& product = catalogue().m_productList.emplace_back(std::make_shared<CProduct>());
        product->m_name = "Painter";
        product->m_fennHostName = "PNTR";
        return true;
    }();
    (void)isCatalogued;
    const auto path = fuzz::writeInput("package/FXRS/manifest.xml", fuzz::bytesOf(data, size));
    std::string id, version, descriptor;
    CManifestConverter::getBundleIdAndVersion(path, id, version);
    CManifestConverter::generatePavoFromFennManifestFile(path, descriptor);
    return 0;
}

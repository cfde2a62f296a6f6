#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "products/Product.h"
#include "products/VirtualProduct.h"

namespace CORVANE_KIVO {

// The key of the file types that no product claims.
inline constexpr char kOtherFileTypes[] = "others";

// The products of this process, and what the remote configuration says of hosts whether or not they are installed.
// The manager fills it and every layer from here up may read it. There is no lock. A refresh makes new products, so
// whoever needs one across a refresh keeps its shared pointer.
struct CProductCatalogue {
    static CProductCatalogue& getInstance();
    static void reset();

    // These two search the installed products and then the vanished ones, but not the virtual one. Null for none.
    std::shared_ptr<CProduct> getProductById(int id) const;
    std::shared_ptr<CProduct> getProductbySpecifier(const std::string& specifier) const;

    // These two search the installed products. The virtual product always exists.
    std::shared_ptr<CProduct> getProductBySapCode(const std::string& sapCode) const;
    bool doesProductExists(const std::string& specifier) const;

    // Both log a miss: kErrUnknownHyloHost, and the empty text.
    Result<std::set<std::string>> getSapCodeForHyloHost(const std::string& hostCode) const;
    std::string getMinSupportedHyloVersionBySAPCode(const std::string& sapCode) const;

    // Takes into the three maps what a configuration entry says of Hylo; `minVersion` is the entry's.
    void addHyloHost(const std::string& sapCode, const std::string& minVersion, const ProductTokens& entryData);

    // Adds the file types that the entry claims. The virtual product's entry also sets kOtherFileTypes.
    void initNonTarnFileType(int productId, const ProductTokens& entryData);

    Products m_productList;        // installed and supported
    Products m_dbOnlyProductList;  // vanished, but still stored as installed
    std::shared_ptr<CVirtualProduct> m_pVirtualProduct;

    std::map<std::string, std::set<std::string>> m_hyloHostSapCodes;
    std::map<std::string, std::string> m_minHyloVersionBySapCode;  // the first version to use the common folder
    std::map<std::string, std::string> m_showListingByHostCode;
    NonTarnFileTypes m_nonTarnFileTypes;
};

// Short for CProductCatalogue::getInstance().
inline CProductCatalogue& catalogue() {
    return CProductCatalogue::getInstance();
}

// Where the Fenn panels of a suite lie, for all users and for the process's user. Empty for a negative suite and
// before start-up.
std::string getPublicFennExtensionFolder(KivoSuiteId suite);
std::string getMyFennExtensionFolder(KivoSuiteId suite);

}  // namespace CORVANE_KIVO

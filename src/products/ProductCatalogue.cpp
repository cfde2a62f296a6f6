#include "products/ProductCatalogue.h"

#include <algorithm>

#include <Poco/StringTokenizer.h>

#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/text/Versions.h"

namespace CORVANE_KIVO {
namespace {

template <typename Value, typename Projection>
std::shared_ptr<CProduct> findIn(const Products& products, const Value& value, Projection projection) {
    const auto found = std::ranges::find(products, value, projection);
    return found == products.end() ? nullptr : *found;
}

std::string valueOf(const ProductTokens& data, const std::string& key, const char* otherwise = "") {
    const auto found = data.find(key);
    return found == data.end() ? otherwise : found->second;
}

// `whose` is for the log.
std::string fennFolder(KivoSuiteId suite, const char* token, const char* below, const char* whose) {
    std::string base;
    if (const auto status = context().getSharedTokenValue(token, base); status < 0) {
        logError("Failed to get %s Fenn path, error code is %d.", whose, status);
        return {};
    }
    if (suite < kOldestSuite)
        return {};
    return base + below + (suite == kOldestSuite ? "FennServiceManager4/extensions" : "FENN/extensions");
}

}  // namespace

CProductCatalogue& CProductCatalogue::getInstance() {
    static CProductCatalogue instance;
    return instance;
}

void CProductCatalogue::reset() {
    getInstance() = CProductCatalogue();
}

std::shared_ptr<CProduct> CProductCatalogue::getProductById(int id) const {
    const auto installed = findIn(m_productList, id, &CProduct::m_id);
    return installed ? installed : findIn(m_dbOnlyProductList, id, &CProduct::m_id);
}

std::shared_ptr<CProduct> CProductCatalogue::getProductbySpecifier(const std::string& specifier) const {
    const auto installed = findIn(m_productList, specifier, &CProduct::m_specifier);
    return installed ? installed : findIn(m_dbOnlyProductList, specifier, &CProduct::m_specifier);
}

std::shared_ptr<CProduct> CProductCatalogue::getProductBySapCode(const std::string& sapCode) const {
    return findIn(m_productList, sapCode, &CProduct::getSAPCode);
}

bool CProductCatalogue::doesProductExists(const std::string& specifier) const {
    return specifier == kVirtualProductSpecifier || findIn(m_productList, specifier, &CProduct::m_specifier);
}

Result<std::set<std::string>> CProductCatalogue::getSapCodeForHyloHost(const std::string& hostCode) const {
    if (const auto found = m_hyloHostSapCodes.find(hostCode); found != m_hyloHostSapCodes.end())
        return {kSuccess, found->second};
    logError("CExtensionManager::getSapCodeForHyloHost failed. No key value map for hyloHostCode %s", hostCode.c_str());
    return {kErrUnknownHyloHost};
}

std::string CProductCatalogue::getMinSupportedHyloVersionBySAPCode(const std::string& sapCode) const {
    if (const auto found = m_minHyloVersionBySapCode.find(sapCode); found != m_minHyloVersionBySapCode.end())
        return found->second;
    logError("CExtensionManager::getMinSupportedHyloVersionBySAPCode failed. No key value map for sapcode %s",
             sapCode.c_str());
    return {};
}

void CProductCatalogue::addHyloHost(const std::string& sapCode, const std::string& minVersion,
                                    const ProductTokens& entryData) {
    constexpr char kHostCodeKey[] = "hylohostcode";
    if (sapCode.empty())
        return;
    const auto hostCode = valueOf(entryData, kHostCodeKey);
    if (entryData.contains(kHostCodeKey))
        m_hyloHostSapCodes[hostCode].insert(sapCode);

    if (!isCommonHyloVersion(valueOf(entryData, "minmoroversion")))
        return;
    const auto [lowest, isFirst] = m_minHyloVersionBySapCode.emplace(sapCode, minVersion);
    if (!isFirst && CUtility::compareVersion(lowest->second, minVersion) <= 0)
        return;
    lowest->second = minVersion;
    const auto showListing = valueOf(entryData, "isshowlisting");
    m_showListingByHostCode.emplace(hostCode, showListing.empty() ? "true" : showListing);
}

void CProductCatalogue::initNonTarnFileType(int productId, const ProductTokens& entryData) {
    if (productId == kVirtualProductId)
        m_nonTarnFileTypes[kOtherFileTypes] = {{productId, "", valueOf(entryData, "others-destination", "$downloads")}};

    const auto name = entryData.find("productname");
    if (name == entryData.end())
        return;
    constexpr int kOptions = Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM;
    for (const auto& type : Poco::StringTokenizer(valueOf(entryData, "nontarnfiletype"), ",", kOptions)) {
        if (const auto destination = entryData.find(type + "-destination"); destination != entryData.end())
            m_nonTarnFileTypes[type].push_back({productId, name->second, destination->second});
    }
}

std::string getPublicFennExtensionFolder(KivoSuiteId suite) {
    return fennFolder(suite, "$corvanecommon", "/", "public");
}

std::string getMyFennExtensionFolder(KivoSuiteId suite) {
    return fennFolder(suite, "$userroamingfolder", "/Corvane/", "user");
}

}  // namespace CORVANE_KIVO

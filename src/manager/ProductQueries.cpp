#include "manager/ProductQueries.h"

#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"
#include "foundation/text/Fields.h"
#include "foundation/text/Versions.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO::ProductQueries {

Result<std::string> getProductIconPath(const std::string& displayName) {
    int id = -1;
    if (const auto status = database().getProductIdByDisplayName(displayName, id); status < 0)
        return {logAndReturn(status,
                             "CExtensionManager::getProductIconPath: getProductIdByDisplayName() failed for product "
                             "display name %s, status = %d!",
                             displayName.c_str(), status)};
    if (id < 0)
        return {logAndReturn(kErrProductNotFound,
                             "CExtensionManager::getProductIconPath: invalid productId %d for product display name %s!",
                             id, displayName.c_str())};

    std::shared_ptr<CProductBase> product = catalogue().m_pVirtualProduct;
    if (id != kVirtualProductId)
        product = catalogue().getProductById(id);
    if (!product)
        return {logAndReturn(kErrProductNotFound,
                             "CExtensionManager::getProductIconPath: product of productId %d not found!", id)};
    return {kSuccess, product->m_iconPath};
}

bool isProductRunning(const std::string& displayName) {
    int id = -1;
    if (const auto status = database().getProductIdByDisplayName(displayName, id); status < 0) {
        logError("KivoIsProductRunning: getProductIdByDisplayName() failed for product display name %s, status = %d!",
                 displayName.c_str(), status);
        return false;
    }
    const auto product = catalogue().getProductById(id);
    if (!product)
        logError("KivoIsProductRunning: getProductById failed productId is %d", id);
    return product && product->isRunning();
}

bool doesProductSupportHylo(const std::string& specifier) {
    if (const auto product = catalogue().getProductbySpecifier(specifier))
        return product->doesSupportCommonHylo();

    const auto version = CUtility::getVersionFromSpecifier(specifier);
    const auto minimum = catalogue().getMinSupportedHyloVersionBySAPCode(CUtility::getSapCodeFromSpecifier(specifier));
    logTrace("Product not installed on the machine.Therefore check from LumoCOnfig, Compare version %s with %s",
             version.c_str(), minimum.c_str());
    return !minimum.empty() && CUtility::compareVersion(version, minimum) >= 0;
}

bool isAutoMigrationEnabled(const std::string& sapCode) {
    bool isInstalled = false;
    for (const auto& product : catalogue().m_productList) {
        if (product->getSAPCode() != sapCode)
            continue;
        if (product->autoMigrationEnabled()) {
            logDebug("CExtensionManager::isAutoMigrationEnabled for sapcode %s is true.", sapCode.c_str());
            return true;
        }
        isInstalled = true;
    }
    return !isInstalled;
}

void getShowListingFFDefaultValue(KivoShowListingVal* records) {
    for (const auto& [hostCode, showListing] : catalogue().m_showListingByHostCode) {
        auto& record = *records++;
        fillField(record.hostCode, hostCode);
        record.showListing = showListing == "true";
    }
}

}  // namespace CORVANE_KIVO::ProductQueries

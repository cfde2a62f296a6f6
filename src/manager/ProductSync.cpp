#include "manager/ProductSync.h"

#include "analytics/KivoAnalytics.h"
#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "manager/ExtensionManager.h"
#include "manager/StateRoads.h"
#include "manager/migrations/HostArrival.h"
#include "manager/migrations/HostRemoval.h"
#include "privileged/ElevateClient.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {
namespace {

KivoStatus postpone(const char* step) {
    logWarning("CExtensionManager::refreshProductList, %s failed as VESSA dont have elevated privilege. Try next time.",
               step);
    return kErrHelperUnavailable;
}

bool isRefusedDuringStartUp(KivoStatus status) {
    return status == kErrHelperUnavailable &&
           CKivoElevateClient::getInstance().elevationType() == ElevationRequestTypes::StartUp;
}

// Whether another process has changed the stored products since this user's extensions last followed them.
bool haveStoredProductsChanged() {
    if (context().m_isSysteDBReadOnly)
        return false;
    bool mismatch = false;
    const auto status = database().isProdStateCounterMismatch(mismatch);
    if (status < 0)
        logWarning("CExtensionManager::refreshProductList, isProdStateCounterMismatch failed with status %d", status);
    return status >= 0 && mismatch;
}

KivoStatus storePendingProducts() {
    if (context().m_isProductTableUpToDate)
        return kSuccess;
    logTrace("CExtensionManager::refreshProductList, Update CProduct table");
    for (const auto& product : catalogue().m_productList) {
        const auto status = product->updateProductInfoinDB();
        if (status == kErrHelperUnavailable)
            return postpone("updateProductInfoinDB");
        if (status < 0)
            return logFailure(status,
                              "CExtensionManager::refreshProductList, updateProductInfoinDB failed with status %d");
    }
    ProductSync::saveNonTarnFileTypeToDB();
    context().m_isProductTableUpToDate = true;
    return kSuccess;
}

KivoStatus storePendingVirtualProduct() {
    if (context().m_isVirtualProductSaved)
        return kSuccess;
    logTrace("CExtensionManager::refreshProductList, Update CVirtualProduct table");
    const auto status = ProductSync::saveVirtualProduct();
    if (isRefusedDuringStartUp(status))
        return postpone("saveToDB for Vitual Prodict");
    if (status < 0)
        logFailure(
            status,
            "CExtensionManager::refreshProductList: getVirtualProduct()->saveToDB failed for product status = %d!");
    return status;
}

KivoStatus markRemoved(int productId, const std::string& specifier) {
    logInfo("CExtensionManager::removeUninstalledProduct: product %s not found, remove it from DB...",
            specifier.c_str());
    if (const auto status = HostRemoval::handlePPUninstall(specifier, true, HostRemoval::ProductRow::LeaveToCaller);
        status < 0) {
        logError(
            "CExtensionManager::removeUninstalledProduct: handlePPUninstall failed for specifier:%s, status is %d!",
            specifier.c_str(), status);
        if (status == kErrHelperUnavailable)
            return status;
    }
    // Its lists follow the parked records before the product's row goes, by which a repeat would find them.
    if (const auto product = catalogue().getProductbySpecifier(specifier))
        StateRoads::reconcilePluginsInfoFiles({product}, UpdatePluginsInfoFileReason::PPUninstall);
    const auto status = database().saveProductState(productId, ProductState::Removed);
    if (status < 0)
        logError("CExtensionManager::removeUninstalledProduct: saveProductState( productId %d ) failed for product %s, "
                 "status = %d!",
                 productId, specifier.c_str(), status);
    return status;
}

}  // namespace

KivoStatus ProductSync::refreshProductList() {
    logDebug("CExtensionManager::refreshProductList");
    catalogue().m_productList.clear();
    catalogue().m_nonTarnFileTypes.clear();
    if (const auto status = initProductList(); status < 0)
        return logFailure(status, "CExtensionManager::refreshProductList: initProductList() failed, status is %d!");

    auto& session = manager().userSession();
    if (const auto status = session.initUser(true, false); status < 0) {
        logError("CExtensionManager::refreshProductList: Product: initUser() failed for user %s having SIGRA %d with "
                 "status %d",
                 session.m_userName.c_str(), session.sigraGuidLength(), status);
        if (status == kErrHelperUnavailable)
            return status;
    }

    const bool mustMigrate =
        haveStoredProductsChanged() || !context().m_isProductTableUpToDate || m_isProductListChanged;
    if (const auto status = storePendingProducts(); status < 0)
        return status;
    if (const auto status = storePendingVirtualProduct(); status < 0)
        return status;
    const auto removed = removeUninstalledProduct();
    if (isRefusedDuringStartUp(removed))
        return postpone("removeUninstalledProduct");
    if (removed < 0)
        return logFailure(removed,
                          "CExtensionManager::refreshProductList: removeUninstalledProduct() failed, status is %d!");

    if (mustMigrate) {
        migrateExtensions();
        m_isProductListChanged = false;
        if (const auto status = storeLumoConfigVersion(); status < 0)
            return status;
    }
    if (context().m_isSysteDBReadOnly)
        return kSuccess;
    if (const auto status = copyProdStateCounter(); status < 0)
        logWarning("ExtensionManager::refreshProductList,setUserProdStateCounter failed with status %d", status);
    return kSuccess;
}

KivoStatus ProductSync::removeUninstalledProduct() const {
    logTrace("CExtensionManager::removeUninstalledProduct: remove uninstalled product...");
    if (!m_isEnumerationComplete) {
        logWarning("CExtensionManager::removeUninstalledProduct: the installed products are not known, remove none");
        return kSuccess;
    }
    std::map<int, std::string> stored;
    auto status = database().getInstalledProductSpeciferAndId(stored);
    if (status < 0)
        return logFailure(
            status, "CExtensionManager::removeUninstalledProduct: getProductSpeciferAndId() failed, status = %d!");

    for (const auto& [productId, specifier] : stored) {
        if (catalogue().doesProductExists(specifier))
            continue;
        status = markRemoved(productId, specifier);
        if (status == kErrHelperUnavailable)
            return status;
    }
    catalogue().m_dbOnlyProductList.clear();
    return status;
}

std::map<std::string, std::vector<std::string>> ProductSync::getInstalledProductsMap() {
    const CScopedElevationType elevation(ElevationRequestTypes::StartUp);
    if (const auto status = refreshProductList(); status < 0)
        logFailure(status, "CExtensionManager::refreshProductList returns status %d");

    std::map<std::string, std::vector<std::string>> versions;
    for (const auto& product : catalogue().m_productList)
        versions[product->getSAPCode()].push_back(product->m_version);
    return versions;
}

KivoStatus ProductSync::saveVirtualProduct() {
    const auto status = catalogue().m_pVirtualProduct->saveToDB();
    if (status >= 0)
        context().m_isVirtualProductSaved = true;
    return status;
}

KivoStatus ProductSync::saveNonTarnFileTypeToDB() {
    return database().saveNonTarnFileType(catalogue().m_nonTarnFileTypes);
}

KivoStatus ProductSync::initNonTarnFileTypeFromDB() {
    return database().readNonTarnFileType(catalogue().m_nonTarnFileTypes);
}

KivoStatus ProductSync::storeLumoConfigVersion() const {
    if (m_localLumoConfigVersion.empty())
        return logAndReturn(kErrFailed, "CExtensionManager::refreshProductList: local lumoconfigVersion is empty");
    if (!m_isEnumerationComplete)
        return kSuccess;
    logTrace("CExtensionManager::refreshProductList: update local lumoconfigVersion as %s",
             m_localLumoConfigVersion.c_str());
    // A version that cannot be stored costs no more than building the products from their entries once again.
    database().setLumoConfigVersion(m_localLumoConfigVersion);
    return kSuccess;
}

KivoStatus ProductSync::migrateExtensions() {
    const auto status = HostArrival::migrationExtensions();
    if (status < 0)
        logFailure(status, "CExtensionManager::refreshProductList: migrationExtensions failed with status %d!");
    return status;
}

KivoStatus ProductSync::copyProdStateCounter() {
    const auto result = database().setUserProdStateCounter();
    if (result.failed())
        KivoAnalytics::createDBDebugAnalytics(DbType::User, "prodStateCounterUpdate", context().m_sessionId,
                                              result.status, result.message);
    return result.status;
}

}  // namespace CORVANE_KIVO

/*
 * Catches up on work that has been waiting: storing products and migrating their extensions,
 * finishing what needs the elevated helper, uninstalling replaced plug-in versions, and checking
 * that Hubro and its databases are recent and present. The public functions are separate entry
 * points that share flags in the library context and the product sync. These flags let a call skip
 * what an earlier one has finished, so the point at which they are read and set matters, above all
 * in updateDBIfRequired.
 */
#include "manager/migrations/PendingWork.h"

#include <algorithm>

#include "analytics/DatabaseEvents.h"
#include "database/KivoDBWrapper.h"
#include "extensions/HandleOperations.h"
#include "files/FileOperation.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/text/Versions.h"
#include "manager/ExtensionManager.h"
#include "manager/Sources.h"
#include "manager/migrations/MixedExtensions.h"
#include "privileged/ElevateClient.h"
#include "products/KivoProductEnumerator.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO::PendingWork {
namespace {

constexpr char kHubroSapCode[] = "WHLC";
constexpr char kOldestHubroVersion[] = "5.3.0";

// Does nothing when the owner is already recorded as root or the process itself runs as root.
// Failures are logged and not returned, so the update of the tables goes on regardless.
void giveSystemDBToRoot() {
    auto& setUp = manager().databaseSetUp();
    if (setUp.m_isDBOwnerRoot || context().m_isRunningAsRoot)
        return;
    logDebug(":CExtensionManager::updateDBIfRequired(), changeOwnerToRoot");
    if (const auto status = CKivoElevateClient::getInstance().changeOwnerToRoot(context().m_systemDBFilePath);
        status < 0) {
        logWarning("Change owner change failed with ret1 %d ", status);
        sendOwnerChangeAnalytics(CUtility::getDBTypeString(DbType::System), {status});
    }
    if (const auto status = setUp.setIsDBOwnerRoot(); status < 0)
        logWarning("CExtensionManager::updateDBIfRequired, setIsDBOwnerRoot failed with status %d", status);
}

// A failed registration is logged and does not fail the storing that came before it. The table
// name serves the log line alone.
void registerUserAfter(const char* table) {
    auto& session = manager().userSession();
    if (const auto status = session.initUser(true, false); status < 0)
        logError("CExtensionManager::updateDBIfRequired: %s: initUser() failed for user %s having SIGRA %d with "
                 "status %d",
                 table, session.m_userName.c_str(), session.sigraGuidLength(), status);
}

KivoStatus storeProducts() {
    if (context().m_isProductTableUpToDate)
        return kSuccess;
    logTrace("CExtensionManager::updateDBIfRequired, Update CProduct table");
    for (const auto& product : catalogue().m_productList) {
        // The first product that fails ends the loop with the up-to-date flag still false, so the
        // next call stores the whole list again, including the products already written.
        if (const auto status = product->updateProductInfoinDB(); status < 0)
            return logFailure(status,
                              "CExtensionManager::updateDBIfRequired, updateProductInfoinDB failed with status %d");
    }
    registerUserAfter("Product");
    ProductSync::saveNonTarnFileTypeToDB();
    // Set last, once the products are written. Later calls then return at the top of this
    // function.
    context().m_isProductTableUpToDate = true;
    return kSuccess;
}

KivoStatus storeVirtualProduct() {
    if (context().m_isVirtualProductSaved)
        return kSuccess;
    logTrace("CExtensionManager::updateDBIfRequired, Update CVirtualProduct table");
    if (const auto status = ProductSync::saveVirtualProduct(); status < 0)
        return logFailure(
            status,
            "CExtensionManager::updateDBIfRequired: getVirtualProduct()->saveToDB failed for product status = %d!");
    registerUserAfter("VirtualProduct");
    return kSuccess;
}

// The helper's last error is told only once.
MoroStatus pendingFailure(KivoStatus status, const char* message) {
    MoroStatus failure{status, 0, message};
    // For these two codes the helper's own error goes into the sub-status; for others it stays 0.
    // It is read before it is cleared, so that it cannot turn up again with a later failure.
    if (status == kErrHelperUnavailable || status == kErrElevationFailed) {
        auto& helper = CKivoElevateClient::getInstance();
        failure.subStatus = helper.lastError();
        helper.clearLastError();
    }
    return failure;
}

// A missing user database yields the same code as a missing system one. The name in the log line
// tells them apart.
KivoStatus checkDBFile(const std::string& path, const char* name) {
    if (CFileOperation::exist(path) >= 0)
        return kSuccess;
    return logAndReturn(kErrSystemDBMissing, "CExtensionManager::isHubroUpdated, %s DB does not exist status %d", name,
                        kErrSystemDBMissing);
}

}  // namespace

KivoStatus updateDBIfRequired() {
    logDebug("CExtensionManager::updateDBIfRequired");
    if (context().m_isNewSystemDB)
        return kSuccess;
    giveSystemDBToRoot();

    auto& products = manager().productSync();
    // Read before storeProducts, which sets the flag to true. If the table was out of date and the
    // list unchanged, this is true now, but would come out false after the store, and the
    // extensions would not be migrated.
    const bool mustMigrate = !context().m_isProductTableUpToDate || products.m_isProductListChanged;
    if (const auto status = storeProducts(); status < 0)
        return status;
    if (const auto status = storeVirtualProduct(); status < 0)
        return status;
    // Runs even when no migration is due, as the test for that comes after it.
    if (const auto status = products.removeUninstalledProduct(); status < 0)
        return logFailure(status,
                          "CExtensionManager::updateDBIfRequired: removeUninstalledProduct() failed, status is %d!");
    if (!mustMigrate)
        return kSuccess;

    // The status is held back rather than returned at once, so the change flag is cleared and the
    // configuration version stored even after a failed migration. If both fail, the status of the
    // store is the one returned.
    const auto migrated = ProductSync::migrateExtensions();
    products.m_isProductListChanged = false;
    const auto stored = products.storeLumoConfigVersion();
    return stored < 0 ? stored : migrated;
}

MoroStatus processPendingElevatedActions(bool force) {
    logDebug("CExtensionManager::processPendingElevatedActions() Called");
    // The installer's agent gets a success without any of the work below.
    if (context().m_sourceName == kSourceInstallerAgent) {
        logDebug("CExtensionManager::processPendingElevatedActions() returned for source Moroa");
        return {};
    }

    logTrace("CExtensionManager::processPendingElevatedActions: init current user...");
    auto status = manager().userSession().initUser(true, false);
    if (status < 0) {
        const auto message = "CExtensionManager::processPendingElevatedActions::initUser() failed";
        logError("%s with return code %d", message, status);
        return pendingFailure(status, message);
    }
    manager().accountMigration().executePendingT2EMigration();
    // When neither condition holds, the status is still that of initUser, which is not negative
    // here, so the check below lets it pass.
    if (force || !context().m_isProductTableUpToDate)
        status = manager().productSync().refreshProductList();
    if (status < 0) {
        const auto message = "CExtensionManager::processPendingElevatedActions::refreshProductList failed.";
        logError("%s with return status %d!", message, status);
        return pendingFailure(status, message);
    }
    // Comes last, after the user is set up and the product list is refreshed where needed. Its
    // failures do not affect the returned status.
    MixedExtensions::enableMixedPavoPlugins();
    return {status};
}

void retireReleasedPluginVersions() {
    if (context().m_sourceName == kSourceInstallerAgent)
        return;
    database().setExtensionDBSession(false);
    std::vector<std::pair<ExtIdDbInfo, std::vector<int>>> waiting;
    // A failed read ends the call quietly, just as an empty list does.
    if (database().getWaitingPluginVersions(waiting) < 0 || waiting.empty())
        return;
    bool hasRetired = false;
    for (const auto& [handle, productIds] : waiting) {
        // One product that is known, supports the common Hylo and has its endpoint available is
        // enough to hold the version back. An unknown product holds nothing: with {3, 8}, where 3
        // is unknown and 8 qualifies, the version waits for a later call.
        const bool isHeld = std::ranges::any_of(productIds, [](int id) {
            const auto product = catalogue().getProductById(id);
            return product && product->doesSupportCommonHylo() && product->isSelkEndpointAvailable();
        });
        if (isHeld)
            continue;
        // Set before the outcome is known, so the return data is cleared after a failed attempt
        // too.
        hasRetired = true;
        // The data stays for the version that replaced this one.
        if (const auto status = uninstallExtension(handle, {}, &manager().hashManager(), nullptr, true); status < 0)
            logError(
                "CExtensionManager::retireReleasedPluginVersions: the earlier version extId %d stays, status = %d!",
                handle.extID, status);
    }
    // The caller's own call has not begun, and its return data tells only of what that call does.
    if (hasRetired)
        clearReturnDataList();
}

KivoStatus isHubroUpdated() {
    logTrace("CExtensionManager::isHubroUpdated: getProductInfoList");
    std::vector<ProductPcdInfo> products;
    if (const auto status = CKivoProductEnumerator::getProductInfoList(products); status < 0)
        return logFailure(status, "CExtensionManager::isHubroUpdated: getProductInfoList() failed, status = %d!");

    std::erase_if(products, [](const auto& product) { return product.sapCode != kHubroSapCode; });
    // One old copy among several is enough for the error: with 5.4.0 and 5.2.9 installed the
    // second fails the check, while 5.3.0 itself passes.
    for (const auto& hubro : products) {
        logInfo("CExtensionManager::isHubroUpdated , version is %s", hubro.version.c_str());
        if (CUtility::compareVersion(hubro.version, kOldestHubroVersion) < 0)
            return kErrHubroNotUpdated;
    }
    // No Hubro at all gives the same error as an old one. The loop above has nothing to visit in
    // that case.
    if (products.empty())
        return kErrHubroNotUpdated;

    // Without a path for the system database there is no file to look for, and the version check
    // alone decides.
    if (context().m_systemDBFilePath.empty())
        return kSuccess;
    const auto status = checkDBFile(context().m_systemDBFilePath, "System");
    // A missing system database is returned first. When running as root, the user's database is
    // not looked for.
    return status < 0 || context().m_isRunningAsRoot ? status : checkDBFile(context().m_userDBFilePath, "User");
}

}  // namespace CORVANE_KIVO::PendingWork

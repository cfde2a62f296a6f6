/*
 * Sorts the extensions mapped to a departing host into those that this host alone carries and the
 * rest, then parks, uninstalls or unmaps them. handlePPUninstall drives the steps in a fixed
 * order: the signed-in user's extensions, those of other users, the product's row, and last the
 * catch-up on the user. The sorting counts the products of an extension as the database holds
 * them, so both user passes come before the row is retired. Failures in those passes are logged
 * and do not stop the steps that follow.
 */
#include "manager/migrations/HostRemoval.h"

#include "analytics/KivoAnalytics.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Identity.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "manager/ExtensionManager.h"
#include "manager/StateRoads.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO::HostRemoval {
namespace {

// Orphans keep their type beside the handle, because changing the state takes both. The others
// need the handle alone, to lose their link to the product.
struct SortedPlugins {
    PluginList orphans;
    std::vector<ExtIdDbInfo> others;
};

// The leaving host still counts as installed. The machine's Hylo plug-ins belong to its installer and are left out.
SortedPlugins filterOrphanPlugins(const std::vector<ExtIdDbInfo>& handles) {
    SortedPlugins plugins;
    for (const auto handle : handles) {
        // Set anew for each handle, since one list may mix system and user extensions and the
        // lookup below is given the bare id, which does not tell them apart.
        database().setExtensionDBSession(handle.isSystem);
        CStructDBExtBasicInfo record;
        // Receives the products that have the extension, the leaving host among them. With host 7,
        // a result of {7} makes an orphan, while {7, 9} goes to the others, as does an empty
        // result.
        std::vector<int> productIds;
        // An extension whose record cannot be read lands in neither list, just like a skipped Hylo
        // plug-in, so the later steps leave it untouched.
        if (const auto status = database().getExtBasicInfoById(handle.extID, record, productIds); status < 0)
            logFailure(status,
                       "filterOrphanPlugins::getExtBasicInfoById() failed to fetch extension info with error %d!");
        else if (handle.isSystem && record.ExtType == ExtensionType::Hylo)
            logInfo("filterOrphanPlugins() skip valk hylo plugin id %d", handle.extID);
        else if (productIds.size() == 1)
            plugins.orphans.emplace_back(handle, record.ExtType);
        else
            plugins.others.push_back(handle);
    }
    return plugins;
}

void parkOrphans(const PluginList& orphans) {
    logTrace("CExtensionManager::updateUserPluginStateOnPPUninstall: updating state for %zu orphan plugins",
             orphans.size());
    // The result is a count when positive. Zero changes or a failure send no refresh message.
    if (StateRoads::updatePluginsState(orphans, ExtensionState::DisabledUninstall) > 0)
        StateRoads::sendRefreshMessage();
}

// Yields the number of orphans that were uninstalled.
int removeFromProduct(const SortedPlugins& plugins, const CProduct& product) {
    logTrace("CExtensionManager::updateUserPluginStateOnPPUninstall: uninstalling %zu orphan plugins",
             plugins.orphans.size());
    // The count serves twice: in the test for the refresh message below, and as the figure of the
    // caller's "complete" event.
    const int uninstalled = StateRoads::uninstallPlugins(plugins.orphans);

    logTrace("CExtensionManager::updateUserPluginStateOnPPUninstall: removing mapping for %zu non-orphan plugins",
             plugins.others.size());
    // These extensions stay installed for their remaining products and lose just the link to this
    // one.
    const auto unmapped = manager().databaseManager()->removePluginProductAssociation(plugins.others, product.m_id);

    // Without the user data folder the stored plug-in data stays where it is. That is logged and
    // does not change the count that is returned.
    std::string userDataFolder;
    if (const auto status = context().getSharedTokenValue(kTokenUserDataFolder, userDataFolder); status < 0)
        logFailure(status,
                   "CExtensionManager::updateUserPluginStateOnPPUninstall: getSharedTokenValue() failed, status = %d!");
    else
        product.removeAllPluginsStorageData(userDataFolder);

    // One message covers both kinds of change, and either kind is enough to send it.
    if (uninstalled > 0 || !unmapped.empty())
        StateRoads::sendRefreshMessage();
    return uninstalled;
}

using HandleQuery = KivoStatus (CKivoDBWrapper::*)(const std::string&, std::vector<ExtIdDbInfo>&) const;

// The extensions mapped to the product; none after a failed read.
std::vector<ExtIdDbInfo> mappedExtensions(HandleQuery query, const char* step, const std::string& specifier) {
    std::vector<ExtIdDbInfo> handles;
    if (const auto status = (database().*query)(specifier, handles); status < 0) {
        // The empty list returned after this drops anything that the query may have filled in
        // before it failed.
        logWarning("CExtensionManager::%s failed, status is %d!", step, status);
        return {};
    }
    if (handles.empty())
        logInfo("CExtensionManager::%s returned no extension installed for product specifier %s", step,
                specifier.c_str());
    return handles;
}

// Handles the signed-in user's side. With nothing mapped it ends before any event is sent, and
// then the product's storage data is not removed either.
void updateUserPluginStateOnPPUninstall(const CProduct& product, bool keepPreferences, const std::string& specifier) {
    const auto handles =
        mappedExtensions(&CKivoDBWrapper::getExtensionHandlesByProductName,
                         "updateUserPluginStateOnPPUninstall::getExtensionHandlesbyProductName()", specifier);
    if (handles.empty())
        return;

    const auto eventType = keepPreferences ? "autoDisable" : "autoUninstall";
    const auto plugins = filterOrphanPlugins(handles);
    // The events tell of orphans, so they are left out when there are none. The branch below still
    // runs then, because the other extensions may have a mapping to lose.
    if (!plugins.orphans.empty())
        getAnalyticsInstance()->sendEvent(eventType, "init", plugins.orphans.size(), specifier);
    // Stays 0 when the orphans are parked, as parkOrphans yields no count. With three orphans of
    // which two can be uninstalled, "init" carries 3 and "complete" 2; when the three are parked,
    // "init" carries 3 and "complete" 0.
    int uninstalled = 0;
    if (keepPreferences)
        parkOrphans(plugins.orphans);
    else
        uninstalled = removeFromProduct(plugins, product);
    if (!plugins.orphans.empty())
        getAnalyticsInstance()->sendEvent(eventType, "complete", uninstalled, specifier);
}

void updateOtherUserPluginStateOnPPUninstall(const std::string& specifier) {
    const auto handles = mappedExtensions(
        &CKivoDBWrapper::getExtensionHandlesByProductNameForOtherUsers,
        "updateOtherUserPluginStateOnPPUninstall:: getExtensionHandlesbyProductNameForOtherUsers()", specifier);
    // An empty list needs no check of its own, as the loop then has nothing to do. The non-orphans
    // are dropped here and keep their mapping.
    const auto plugins = filterOrphanPlugins(handles);
    for (const auto& [handle, type] : plugins.orphans) {
        // Each orphan is changed by its own call, so a failure for one is logged and the next
        // still gets its turn.
        if (StateRoads::updatePluginState(handle, type, ExtensionState::DisabledUninstall) < 0)
            logTrace("CExtensionManager::updateOtherUserPluginStateOnPPUninstall::updatePluginState() setting disabled "
                     "state failed for extId %d on PP uninstall",
                     handle.extID);
    }
}

// Writes the product's new state or uninstalls it, depending on the preferences. A negative status
// goes back to handlePPUninstall, which then ends before the user catch-up.
KivoStatus retireProductRow(int productId, bool keepPreferences, const std::string& specifier) {
    const auto status = keepPreferences
                            ? database().saveProductState(productId, ProductState::UninstalledKeepPreference)
                            : database().uninstallProduct(productId);
    if (status < 0 && keepPreferences)
        logError("CExtensionManager::handlePPUninstall: saveProductState() failed for specifier:%s & product Id:%d , "
                 "status is %d!",
                 specifier.c_str(), productId, status);
    else if (status < 0)
        logInfo("CExtensionManager::handlePPUninstall: uninstallProduct() failed, status is %d!", status);
    return status;
}

// The helper has just served, so this is a good moment for what else waits for it.
KivoStatus catchUpOnUser() {
    auto& session = manager().userSession();
    const auto status = session.initUser(true, false);
    if (status < 0)
        logError("CExtensionManager::handlePPUninstall, failed for user %s having SIGRA %d with status %d",
                 session.m_userName.c_str(), session.sigraGuidLength(), status);
    // Other failures of initUser still let the pending migration run; an unavailable helper alone
    // holds it back.
    if (status != kErrHelperUnavailable)
        manager().accountMigration().executePendingT2EMigration();
    // The removal is complete by now, so a failed user set-up is not passed on as its failure.
    // Zero and positive statuses go through unchanged.
    return status < 0 ? kSuccess : status;
}

}  // namespace

KivoStatus handlePPUninstall(const std::string& specifier, bool keepPreferences, ProductRow row) {
    const auto product = catalogue().getProductbySpecifier(specifier);
    if (!product)
        return logAndReturn(kErrProductNotFound,
                            "CExtensionManager::handlePPUninstall : Product not found for specifier \"%s\"",
                            specifier.c_str());

    // The session id and the action source are set before the first event, so that the events of
    // this removal carry them.
    getAnalyticsInstance()->setSessionUuid(CUtility::getRandomUuid());
    getAnalyticsInstance()->setActionSource("appUninstall");
    logInfo("CExtensionManager::handlePPUninstall : Handling product uninstall for specifier \"%s\"",
            specifier.c_str());
    updateUserPluginStateOnPPUninstall(*product, keepPreferences, specifier);
    updateOtherUserPluginStateOnPPUninstall(specifier);

    // With LeaveToCaller the row is not touched and the status is success, so the catch-up on the
    // user still follows.
    const auto status =
        row == ProductRow::Retire ? retireProductRow(product->m_id, keepPreferences, specifier) : kSuccess;
    if (status < 0)
        return logAndReturn(
            status, "CExtensionManager::handlePPUninstall failed for specifier:%s & product Id:%d , status is %d!",
            specifier.c_str(), product->m_id, status);
    logInfo("CExtensionManager::handlePPUninstall successfull for specifier:%s & product Id:%d , status is %d!",
            specifier.c_str(), product->m_id, status);
    return catchUpOnUser();
}

}  // namespace CORVANE_KIVO::HostRemoval

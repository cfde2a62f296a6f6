/*
 * Moves per-user extension states over to the user who has just signed in. Enabled extensions of
 * other users first go to DisabledSignOut, then the current user's own extensions in that state go
 * back to Enabled. Both passes gather the affected products in one shared Changes, from which the
 * PluginsInfo files are rewritten afterwards, once for each host code. DisabledSignOut is the link
 * between one sign-in and the next, as it marks what to bring back.
 */
#include "manager/UserSwitch.h"

#include <map>
#include <set>
#include <vector>

#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "manager/StateRoads.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO::UserSwitch {
namespace {

struct Changes {
    // The state change is handed productIds to add to, so the set grows over both passes. The
    // answer lets a caller log only what really changed.
    bool apply(ExtIdDbInfo handle, ExtensionState state, int userId) {
        const auto status = StateRoads::enableOrDisableExtension(handle, state, productIds, userId);
        if (status < 0)
            logFailure(status,
                       "CExtensionManager::syncPluginsOnUserSignIn, enableOrDisableExtension failed,  status %d");
        // Once true it stays true, so a later failure cannot cancel the refresh that an earlier
        // success needs.
        any = any || status >= 0;
        return status >= 0;
    }

    std::set<int> productIds;  // whose PluginsInfo files are out of date
    bool any = false;
};

void parkThoseOfOthers(Changes& changes) {
    logDebug("CExtensionManager::syncPluginsOnUserSignIn,Disabling extensions of other users on sign in");
    std::map<ExtIdDbInfo, std::vector<int>> usersByHandle;
    // Finding no row is an ordinary outcome, so kErrDBNotFound goes on to the check for an empty
    // map and is not logged as a failure.
    if (const auto status = database().getEnabledExtensionsOfOtherUsers(usersByHandle);
        status < 0 && status != kErrDBNotFound)
        logFailure(status,
                   "CExtensionManager::syncPluginsOnUserSignIn, getEnabledExtensionsOfOtherUsers failed,  status %d");
    else if (usersByHandle.empty())
        logInfo("CExtensionManager::syncPluginsOnUserSignIn,No extension found for other users to disable");

    for (const auto& [handle, userIds] : usersByHandle) {
        // One extension can be enabled for several users, and the state is set for one user at a
        // time.
        for (const int userId : userIds) {
            if (changes.apply(handle, ExtensionState::DisabledSignOut, userId))
                logInfo("CExtensionManager::syncPluginsOnUserSignIn: disabling Extension id %d which was enabled for "
                        "previous user",
                        handle.extID);
        }
    }
}

void restoreOwn(Changes& changes) {
    logDebug("CExtensionManager::syncPluginsOnUserSignIn, Enabling extensions of current user on sign in");
    std::vector<ExtIdDbInfo> handles;
    if (const auto status = database().getExtensionsOfCurrentUserByState(ExtensionState::DisabledSignOut, handles);
        status < 0 && status != kErrDBNotFound)
        logFailure(status, "CExtensionManager::syncPluginsOnUserSignIn, getDisabledSignOutExtensionsOfCurrentUser "
                           "failed,  status %d");
    else if (handles.empty())
        logInfo("CExtensionManager::syncPluginsOnUserSignIn: No extension found for the current user to enable");

    for (const auto handle : handles) {
        // The same person can have different ids in the two databases, so the id is taken from the
        // database that holds this extension.
        const int userId = context().currentUser(dbTypeOf(handle.isSystem)).id;
        if (changes.apply(handle, ExtensionState::Enabled, userId))
            logInfo("CExtensionManager::syncPluginsOnUserSignIn: enabling Extension id %d which was disabled for  "
                    "previous user",
                    handle.extID);
    }
}

// Products with one host code share their file.
void refreshHosts(const std::set<int>& productIds) {
    std::set<std::string> hostCodes;
    for (const int id : productIds) {
        const auto product = catalogue().getProductById(id);
        if (!product) {
            logError("CExtensionManager::syncPluginsOnUserSignIn getProductById failed for productId is %d", id);
            continue;
        }
        const auto& tokens = product->m_tokenMgr;
        // The code is noted before the write, so a failed write is not tried again through another
        // product of that host. With products 3 and 4 on one host code, 3 writes the file and 4
        // only logs.
        if (const auto hostCode = tokens.getHyloHostCode(); !hostCodes.insert(hostCode).second)
            logInfo("CExtensionManager::syncPluginsOnUserSignIn, Pluginfile info is already updated for host code %s.",
                    hostCode.c_str());
        else if (const auto status =
                     product->updatePluginsInfoFileWrapper(UpdatePluginsInfoFileReason::SyncOnSignIn, false);
                 status < 0)
            logError("setExtensionStateAndUpdatePluginsInfoFile: updatePluginsInfoFile failed for product ID %d, "
                     "status = %d!",
                     id, status);
        else
            StateRoads::sendPluginInfoRefreshMessage(product->getSAPCode(), product->m_version, "userSignIn",
                                                     tokens.getSelkAppId());
    }
}

}  // namespace

void syncPluginsOnUserSignIn() {
    Changes changes;
    parkThoseOfOthers(changes);
    restoreOwn(changes);
    // Comes after both passes, so that a host touched by parking and by restoring is written once,
    // with both changes already made.
    refreshHosts(changes.productIds);
    if (changes.any)
        StateRoads::sendRefreshMessage();
}

}  // namespace CORVANE_KIVO::UserSwitch

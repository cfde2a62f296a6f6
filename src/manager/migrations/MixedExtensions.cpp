/*
 * Finds Pavo extensions recorded as the user's own that have files outside the home folder, marks
 * them as mixed, and enables the mixed ones that a sign-out has parked. updateMixedPavoInUserDB
 * marks first and counts the parked ones afterwards, so the count is taken with the new marks in
 * place. Enabling goes through enableMixedPavoPlugins, which can also be called by itself and
 * takes its list from parkedPlugins. A failure for one plug-in is logged and the loops move on.
 */
#include "manager/migrations/MixedExtensions.h"

#include <algorithm>
#include <optional>

#include "analytics/KivoAnalytics.h"
#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "manager/StateRoads.h"
#include "privileged/ElevateClient.h"

namespace CORVANE_KIVO::MixedExtensions {
namespace {

std::vector<CMoroPlugin> getAllUserPluginsByStateTypeAndDestType(const std::set<ExtensionState>& states,
                                                                 ExtensionType type, KivoExtensionDestType destType) {
    // The database hands over the installed plug-ins of all users; state, type and destination are
    // compared here in memory.
    auto [status, plugins] = database().getAllUsersInstalledPluginsFromUserDB();
    if (status < 0)
        logFailure(status, "CExtensionManager::getAllUserPluginsByStateTypeAndDestType, failed to fetch installed "
                           "plugins from DB, status is %d");
    else if (plugins.empty())
        logFailure(status, "CExtensionManager::getAllUserPluginsByStateTypeAndDestType,return 0 PAVO plugins in user "
                           "DB and status is %d");
    // A plug-in stays in the list when it meets the three conditions together. Missing one is
    // enough to drop it.
    std::erase_if(plugins, [&](const CMoroPlugin& plugin) {
        logTrace("getAllUserPluginsByStateTypeAndDestType check for extid : %d", plugin.m_extIdDbInfo.extID);
        return !states.contains(plugin.m_state) || plugin.m_extType != type || plugin.m_destType != destType;
    });
    return plugins;
}

bool isMixedPavoPlugin(ExtIdDbInfo handle) {
    database().setExtensionDBSession(false);
    std::vector<CDestFileInfo> files;
    // A failed read counts as not mixed. The plug-in then keeps its present mark, and a later run
    // looks at it again.
    if (const auto status = database().getInstalledFiles(handle.extID, files); status < 0) {
        logError("CExtensionManager::isMixedPavoPlugin::getInstalledFiles failed for ext id %d and status %d",
                 handle.extID, status);
        return false;
    }
    const auto home = context().gethomeFolder();
    // One file outside is enough. With the home folder /home/u, the files /home/u/a and /opt/b
    // make the plug-in mixed because of /opt/b. A plug-in without recorded files is not mixed.
    const auto outside = std::ranges::find_if(
        files, [&](const CDestFileInfo& file) { return file.m_destination.find(home) == std::string::npos; });
    if (outside == files.end())
        return false;
    logTrace("CExtensionManager::isMixedPavoPlugin::For ext id %d , file %s is a system file", handle.extID,
             outside->m_destination.c_str());
    return true;
}

void markAsMixed(const CMoroPlugin& plugin) {
    const auto status = database().updateMixedPavoInUserDB(plugin.m_extIdDbInfo);
    if (status < 0)
        logError("CExtensionManager::updateMixedPavoInUserDB()::updateMixedPavoInUserDB  failed for plugin id %s with "
                 "status %d",
                 plugin.m_pluginId.c_str(), status);
    // Sent after success and failure alike; the status tells the two apart.
    KivoAnalytics::sendMixedPavoUserDBMigrationAnalytics(plugin.m_pluginId, plugin.m_name, plugin.m_version, status);
}

// Every call that changes an extension comes here, so the plug-ins are listed only when the count finds some.
std::vector<CMoroPlugin> parkedPlugins() {
    // A failed count does not end the matter: the plug-ins are then listed after all. Zero from a
    // count that worked is what skips the listing.
    if (const auto parked = database().getCountOfMixedPavoInDisabledSignOut(); !parked.failed() && parked.value == 0)
        return {};
    return getAllUserPluginsByStateTypeAndDestType({ExtensionState::DisabledSignOut}, ExtensionType::Pavo,
                                                   KivoExtensionDestType::Mixed);
}

// The status of the attempt; none when there is no user to make it for.
std::optional<KivoStatus> enableForFirstUser(const CMoroPlugin& plugin) {
    const auto handle = plugin.m_extIdDbInfo;
    const auto reportFailure = [&](KivoStatus status) {
        KivoAnalytics::sendEnableMixedPavoDebugAnalytics(plugin.m_pluginId, plugin.m_name, plugin.m_version,
                                                         context().m_sessionId, status);
    };
    logTrace("CExtensionManager::enableMixedPavoPlugins: enable extension id %d from user DB", handle.extID);
    const auto [read, userIds] = database().getUserIdsByExtIdFromUserDB(handle.extID);
    if (read < 0) {
        logWarning("CExtensionManager::enableMixedPavoPlugins, failed with status %d", read);
        // An empty result keeps this plug-in out of both figures of the closing event: it is
        // neither enabled nor the last failure.
        return std::nullopt;
    }
    if (userIds.empty()) {
        logTrace("CExtensionManager::enableMixedPavoPlugins: No user associated with the extension %d", handle.extID);
        // Unlike a failed lookup, a plug-in without users is reported as an event before it is
        // passed over.
        reportFailure(kErrNoUserForExtension);
        return std::nullopt;
    }

    logTrace("CExtensionManager::enableMixedPavoPlugins: enable the extension for user %d", userIds.front());
    std::set<int> productIds;
    // The check for an empty list above is what makes userIds[0] valid. Further users of the
    // extension are not tried, even when this attempt fails.
    const auto status = StateRoads::enableOrDisableExtension(handle, ExtensionState::Enabled, productIds, userIds[0]);
    if (status < 0)
        reportFailure(logFailure(
            status, "CExtensionManager::enableMixedPavoPlugins, enableOrDisableExtension failed,  status %d"));
    return status;
}

}  // namespace

void updateMixedPavoInUserDB() {
    logTrace("updateMixedPavoInUserDB called");
    using enum ExtensionState;
    // Just plug-ins still recorded with the User destination are looked at, so one that already
    // carries the Mixed destination is not tested again.
    for (const auto& plugin : getAllUserPluginsByStateTypeAndDestType(
             {Enabled, Disabled, DisabledUninstall, DisabledSignOut, Uninstalling, NotInstalled}, ExtensionType::Pavo,
             KivoExtensionDestType::User)) {
        if (isMixedPavoPlugin(plugin.m_extIdDbInfo))
            markAsMixed(plugin);
    }

    // Lives to the end of the function, so the question to the helper and the enabling below both
    // run under the start-up request type. The marking above is done before it begins.
    const CScopedElevationType elevation(ElevationRequestTypes::StartUp);
    // The order of the branches matters: the helper is asked for its privileges just when the
    // count has worked and found something to enable.
    const auto [status, parked] = database().getCountOfMixedPavoInDisabledSignOut();
    if (status < 0) {
        logFailure(status, "updateMixedPavoInUserDB::getCountOfMixedPavoInDisabledSignOut failed with status %d");
    } else if (parked == 0) {
        logTrace("updateMixedPavoInUserDB:: No Mixed PAVO plugins to enable");
    } else if (CKivoElevateClient::getInstance().doesHubroHasPrivileges()) {
        logTrace("updateMixedPavoInUserDB: HUBRO has the elevated priviledge therefore try enabling all the mixed "
                 "plugins.");
        enableMixedPavoPlugins();
    }
}

void enableMixedPavoPlugins() {
    logTrace("CExtensionManager::enableMixedPavoPlugins called");
    // The list is read anew here, as this function is also called without the count made in
    // updateMixedPavoInUserDB.
    const auto plugins = parkedPlugins();
    if (plugins.empty())
        return logTrace("CExtensionManager::enableMixedPavoPlugins, No PAVO plugin in DisableSignout state...");

    KivoAnalytics::enableMixedPavoAnalytics(plugins.size(), "init", context().m_sessionId, kSuccess);
    int enabled = 0;
    // A later failure replaces an earlier one. With four plug-ins, of which two are enabled, one
    // fails and one has no user, "init" carries 4, and "complete" carries 2 with the status of the
    // one that failed.
    KivoStatus lastFailure = kSuccess;
    for (const auto& plugin : plugins) {
        // Tests for a value first, as an attempt that was not made has no status to read.
        if (const auto status = enableForFirstUser(plugin); status && *status < 0)
            lastFailure = *status;
        else if (status)
            ++enabled;
    }
    KivoAnalytics::enableMixedPavoAnalytics(enabled, "complete", context().m_sessionId, lastFailure);
}

}  // namespace CORVANE_KIVO::MixedExtensions

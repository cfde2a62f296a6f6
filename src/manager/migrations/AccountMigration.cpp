/*
 * Hands the plug-ins of an old profile to the signed-in identity, first in the user's database and
 * then in the system one. An attempt runs through a check of the failure counter, an init event,
 * the handover, the counter update and a complete event. The counters for both databases lie in
 * the user's one, so the selected database changes in the middle of an attempt. If the system
 * handover fails for want of the helper, the plug-ins wait in m_userPluginList for
 * executePendingT2EMigration.
 */
#include "manager/migrations/AccountMigration.h"

#include <cstdlib>

#include "analytics/DatabaseEvents.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Enumerations.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "manager/ExtensionManager.h"
#include "manager/StateRoads.h"

namespace CORVANE_KIVO {
namespace {

// Reads leading digits and yields 0 for text that has none, so an empty string counts as 0 and
// "3x" as 3.
long numberOf(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

// The limit itself is already too many: with a limit of 3, the counts 0 to 2 pass and 3 does not.
// An empty limit reads as 0, which no count from 0 upwards is below.
bool isBelowLimit(long failures) {
    return failures < numberOf(manager().preferences().m_configProperties[kT2EMaxRetryProperty]);
}

// Both counters are kept in the user's database, under the user's row in it.
int counterOwner() {
    return context().currentUser(DbType::User).id;
}

// The default fits failures of the counters, which lie in the user's database whichever database
// is being migrated.
void reportFailure(KivoStatus status, const char* step, DbType type = DbType::User) {
    migrateT2EPluginDebugAnalytics(status, step, CUtility::getDBTypeString(type), "");
}

// Adds the user to the current database, which is the one of `type`, unless the row is there.
KivoStatus setUpForT2EMigration(DbType type) {
    // A reference, because the new id has to reach the shared context and not a copy of the entry.
    auto& row = context().currentUser(type);
    if (!row.isMissing)
        return kSuccess;
    const auto& session = manager().userSession();
    logDebug("CExtensionManager::setUpForT2EMigration, Add user with SIGRA GUID length %d", session.sigraGuidLength());
    int userId = -1;
    const auto status = session.addUserToDB(userId);
    if (status < 0)
        return logAndReturn(status,
                            "CExtensionManager::setUpForT2EMigration, addUserToDB for %d DB failed with status %d",
                            static_cast<int>(type), status);
    // Replaces the whole entry, so that later lookups through the context, such as those of
    // counterOwner and giveToSignedInUser, find the new row.
    row = {userId};
    return status;
}

bool shouldTryT2EMigration(DbType type) {
    std::string failures;
    // Without a readable count the limit cannot be kept, so no attempt is made.
    if (const auto status = database().getT2EMigrationCounterValue(counterOwner(), type, failures); status < 0) {
        logFailure(status, "CExtensionManager::shouldTryT2EMigration, failed to getConfigValueByKey, status is %d");
        reportFailure(status, "t2eMigrationCounterFetch");
        return false;
    }
    // No stored value means that nothing has been counted yet. With a limit of 3, "2" allows
    // another try and "3" does not. A stored "0" or a text without a number refuses as well, since
    // both read as 0.
    return failures.empty() || (numberOf(failures) > 0 && isBelowLimit(numberOf(failures)));
}

// A status row of the user -1 would give the plug-in to everybody.
KivoStatus giveToSignedInUser(DbType type, const std::vector<CMoroPlugin>& plugins) {
    const int userId = context().currentUser(type).id;
    return userId == -1 ? kErrDBNotFound : database().migratePluginsOfUser(userId, plugins);
}

KivoStatus handleT2EMigrationSucceeded(DbType type, unsigned long& retryCounter) {
    // The handover may have left the system database selected, but the counter has to be written
    // to the user's one. The selection stays there on return.
    database().setExtensionDBSession(false);
    std::string stored;
    const auto status = database().setT2EMigrationCounterValueOnSuccess(counterOwner(), type, stored);
    if (status < 0) {
        logFailure(status, "CExtensionManager::handleT2EMigrationSucceeded, failed to "
                           "setT2EMigrationCounterValueOnSuccess, status is %d");
        reportFailure(status, "t2eMigrationCounterSet");
        // In migrateDatabase this status leads on to the failure path, even though the plug-ins
        // have already been handed over.
        return status;
    }
    retryCounter = 0;
    logDebug("CExtensionManager::handleT2EMigrationSucceeded, T2E migration succeeded, setting counter to 0 for "
             "userId %d",
             counterOwner());
    return status;
}

void handleT2EMigrationFailed(DbType type, unsigned long& retryCounter) {
    database().setExtensionDBSession(false);
    // The new count comes back in retryCounter, for the complete event and for the comparison with
    // the limit.
    if (const auto status = database().incrementT2EMigrationCounter(counterOwner(), type, retryCounter); status < 0) {
        logFailure(status, "CExtensionManager::handleT2EMigrationFailed, failed to incrementT2EMigrationCounter for "
                           "failure, status is %d");
        return reportFailure(status, "t2eMigrationCounterIncrement");
    }
    logDebug("CExtensionManager::handleT2EMigrationFailed, T2E migration failed, setting counter to %d for userId %d",
             static_cast<int>(retryCounter), counterOwner());
}

}  // namespace

void AccountMigration::migrateT2EAccounts() {
    const auto& session = manager().userSession();
    // With equal ids the old profile and the new identity are the same, so there is nothing to
    // hand over.
    if (session.m_accountType != "type2e" || session.m_profileGuid == session.m_sigraGuid)
        return logDebug("CExtensionManager::migrateT2EAccounts, T2E migration not needed");

    // The user's row has to exist before the loop, because both counters are stored under its id.
    // addUserToDB works on the current database, hence the selection first.
    database().setExtensionDBSession(false);
    if (const auto status = setUpForT2EMigration(DbType::User); status < 0) {
        logFailure(status, "CExtensionManager::migrateT2EAccounts, setUpForT2EMigration failed, status is %d");
        return reportFailure(kErrT2EMigrationSetUpFailed, "t2eMigrationSetUp");
    }
    bool migratedAny = false;
    // Each database has its own counter and its own outcome, so a failure in the user's one does
    // not keep the system one from being tried.
    for (const auto type : {DbType::User, DbType::System})
        migrateDatabase(type, migratedAny);
    if (migratedAny) {
        logTrace("CExtensionManager::migrateT2EAccounts, one or more plugins have been migrated for new T2E profile, "
                 "send request to refresh plugins list in PMP!");
        StateRoads::sendRefreshMessage();
    }
}

void AccountMigration::migrateDatabase(DbType type, bool& migratedAny) {
    // The plug-ins are read and written through the selected database. It is set for each type, as
    // the previous round ended on the user's one.
    database().setExtensionDBSession(type == DbType::System);
    if (!shouldTryT2EMigration(type))
        return logDebug("CExtensionManager::migrateT2EAccounts retry limit has exhausted for DB %d",
                        static_cast<int>(type));

    migrateT2EPluginAnalytics(type, "init", 0, 0, kSuccess);
    unsigned long pluginCount = 0;
    unsigned long retryCounter = 0;
    auto status = migrateT2EAccountsByDbType(type, migratedAny, pluginCount);
    if (status >= 0)
        status = handleT2EMigrationSucceeded(type, retryCounter);
    // Not an else of the check above, because a failed counter update on the success path has to
    // be handled here too.
    if (status < 0) {
        handleT2EMigrationFailed(type, retryCounter);
        // With a limit of 3, the third failure brings the counter to 3 and the waiting plug-ins
        // are given up. Below that they stay for a try with the helper.
        if (type == DbType::System && !isBelowLimit(static_cast<long>(retryCounter)))
            dropPending();
    }
    migrateT2EPluginAnalytics(type, "complete", pluginCount, retryCounter, status);
}

KivoStatus AccountMigration::migrateT2EAccountsByDbType(DbType type, bool& migratedAny, unsigned long& pluginCount) {
    std::vector<CMoroPlugin> plugins;
    if (const auto status = database().getPluginsOfUser(manager().userSession().m_profileGuid, plugins); status < 0)
        return logFailure(status,
                          "CExtensionManager::migrateT2EAccountsByDbType, failed to get plugins of user, status is %d");
    // Nothing to move counts as a success, so the caller goes on to update the counter.
    if (plugins.empty()) {
        logTrace("CExtensionManager::migrateT2EAccountsByDbType, no plugins to migrate for T2E account");
        return kSuccess;
    }
    // Keeps the plug-ins only where the helper can still make a difference, and passes the status
    // through unchanged so that it can wrap a return value.
    const auto keepForHelper = [&](KivoStatus status) {
        if (type == DbType::System && status == kErrHelperUnavailable)
            m_userPluginList = plugins;
        return status;
    };

    // The row in the user's database was ensured by migrateT2EAccounts. The one in the system
    // database is added only here, once there are plug-ins to give to it.
    if (const auto status = type == DbType::System ? setUpForT2EMigration(type) : kSuccess; status < 0) {
        logFailure(status,
                   "CExtensionManager::migrateT2EAccounts, setUpForT2EMigration failed for system DB, status is %d");
        reportFailure(status, "t2eMigrationSetUp", type);
        return keepForHelper(status);
    }
    // Set before the handover, so the complete event tells how many plug-ins were tried even if it
    // fails. After a failed set-up it stays 0.
    pluginCount = plugins.size();
    if (const auto status = giveToSignedInUser(type, plugins); status < 0)
        return keepForHelper(logFailure(
            status, "CExtensionManager::migrateT2EAccountsByDbType, migrateUserPlugins failed, status is %d"));
    logInfo("CExtensionManager::migrateT2EAccountsByDbType, migrateUserPlugins succeeded, plugin count is %d",
            static_cast<int>(pluginCount));
    migratedAny = true;
    return kSuccess;
}

void AccountMigration::executePendingT2EMigration() {
    const auto pending = m_userPluginList.size();
    if (pending == 0)
        return;
    logTrace("CExtensionManager::executePendingT2EMigration, trying t2e migration of system plugins after getting "
             "elevation");
    migrateT2EPluginAnalytics(DbType::System, "init", pending, 0, kSuccess);

    // The selection may be left over from other work, and the waiting plug-ins belong to the
    // system database.
    database().setExtensionDBSession(true);
    unsigned long retryCounter = 0;
    auto status = giveToSignedInUser(DbType::System, m_userPluginList);
    if (status < 0) {
        logFailure(
            status,
            "CExtensionManager::migrateT2EAccounts, executePendingT2EMigration failed for system DB, status is %d");
        handleT2EMigrationFailed(DbType::System, retryCounter);
    } else {
        logInfo("CExtensionManager::migrateT2EAccounts, executePendingT2EMigration succeeded for system DB, plugin "
                "count is %d",
                static_cast<int>(pending));
        status = handleT2EMigrationSucceeded(DbType::System, retryCounter);
        // Sent whether or not the counter could be written, since the plug-ins have already
        // changed hands.
        StateRoads::sendRefreshMessage();
    }
    migrateT2EPluginAnalytics(DbType::System, "complete", pending, retryCounter, status);
    // The list survives only a failure that leaves the count below the limit. With a limit of 3, a
    // count of 2 keeps it for another try and 3 empties it.
    if (status >= 0 || !isBelowLimit(static_cast<long>(retryCounter)))
        dropPending();
}

}  // namespace CORVANE_KIVO

// The exported functions about people: who is signed in, and what is done for every account of the machine.
#include "analytics/KivoAnalytics.h"
#include "api/Export.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "manager/AllUsersRoads.h"
#include "manager/ExtensionManager.h"
#include "manager/UserSwitch.h"

using namespace CORVANE_KIVO;

namespace {

KivoStatus refuseWithoutRoot(const char* exportName) {
    return logAndReturn(kErrNotRunningAsRoot, "%s: process is not running with elevation, return!", exportName);
}

}  // namespace

// Only a missing pointer is told; whatever else happens, the host is told of success.
KivoStatus KivoUpateUserProfile(const UserLoginInfo* info, bool* userChanged) {
    const auto status = Export(__func__).require(info, userChanged).run([&] {
        manager().userSession().updateUser(*info, *userChanged);
        return kSuccess;
    });
    return status == kErrMissingArgument ? status : kSuccess;
}

KivoStatus KivoResetUserProfile() {
    Export(__func__).run([] { manager().userSession().resetUser(); });
    return kSuccess;
}

KivoStatus KivoMigrateT2EAccountPlugins() {
    Export(__func__).run([] { manager().accountMigration().migrateT2EAccounts(); });
    return kSuccess;
}

KivoStatus KivoSyncPluginsOnUserSwitch() {
    Export(__func__).run(UserSwitch::syncPluginsOnUserSignIn);
    return kSuccess;
}

KivoStatus KivoSetPradelUserCheckEndPoint() {
    Export(__func__).run([] {});
    return kSuccess;
}

KivoStatus KivoInstallExtensionForAll(const char* packagePath, const KivoInstallExtensionCallback* callback,
                                      ExtIdDbInfo* handle, char* subStatus, char* message, const char* installSource,
                                      const char* sessionId) {
    return Export(__func__).require(packagePath, handle, subStatus, message, installSource, sessionId).run([&] {
        logInfo("Installing addon with file path = %s for all users.", packagePath);
        clearReturnDataList();
        if (!context().m_isRunningAsRoot)
            return refuseWithoutRoot("KivoInstallExtensionForAll");

        getAnalyticsInstance()->restart();
        getAnalyticsInstance()->setSessionUuid(sessionId);
        const auto [result, installed] = AllUsersRoads::installExtensionForAll(packagePath, callback, installSource);
        copyCutText(std::to_string(result.subStatus), subStatus, kSubErrorCodeSize);
        if (!result.message.empty())
            copyCutText(result.message, message, kLongTextSize);
        *handle = installed;
        if (!manager().preferences().m_isFromDir)
            logInfo("Installation completed for  addon with file path = %s for all users.", packagePath);
        return result.status;
    });
}

KivoStatus KivoRemoveExtensionForAll(const char* extensionName, const KivoRemoveExtensionCallback* callback) {
    return Export(__func__).require(extensionName).run([&] {
        logInfo("Removing addon name = %s for all users.", extensionName);
        clearReturnDataList();
        if (!context().m_isRunningAsRoot)
            return refuseWithoutRoot("KivoRemoveExtensionForAll");

        const auto status = AllUsersRoads::removeExtensionForAll(extensionName, callback);
        logInfo("Removal %s for addon name = %s for all users.", status < 0 ? "failed" : "completed", extensionName);
        return status;
    });
}

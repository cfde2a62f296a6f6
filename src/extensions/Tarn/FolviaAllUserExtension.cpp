#include "extensions/Tarn/FolviaAllUserExtension.h"

#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {

KivoStatus CFolviaAllUserExtension::updatePluginConfigFile(bool enabled, bool lastUser) const {
    const auto status = updatePluginConfigFiles(false, !enabled && !lastUser);
    if (status < 0) {
        logFailure(
            status,
            "CFolviaAllUserExtension::updatePluginConfigFile: updateOnePluginInConfigFile() failed, status is %d!");
    }
    return status;
}

bool CFolviaAllUserExtension::mayRemoveFiles() const {
    return !m_isPreInstalled && database().onlyOneUserLeft(m_extId);
}

KivoStatus CFolviaAllUserExtension::postProcessForUninstall() {
    return m_isPreInstalled ? kSuccess : updatePluginConfigFile(false, database().onlyOneUserLeft(m_extId));
}

KivoStatus CFolviaAllUserExtension::updateDbOnInstall(const std::string& storePath, const DestFiles& files,
                                                      const std::string& hash, HashManagerDelegate* hashManager) {
    if (const auto status = CExtensionBase::updateDbOnInstall(storePath, files, hash, hashManager); status < 0)
        return status;
    std::vector<int> userIds;
    if (const auto status = database().getUserIdList(userIds); status < 0)
        return status;
    std::erase(userIds, database().getCurrentUserId());
    for (const int userId : userIds) {
        if (const auto status = database().saveExtensionStatus(m_extId, userId, true); status < 0)
            return status;
    }
    return kSuccess;
}

KivoStatus CFolviaAllUserExtension::updateDBOnUninstall(HashManagerDelegate*) {
    if (m_isPreInstalled)
        return kSuccess;
    return database().onlyOneUserLeft(m_extId) ? database().removeExtension(m_extId)
                                               : database().removeExtensionForCurUser(m_extId);
}

KivoStatus CFolviaAllUserExtension::processFileOperationForDisable(const Progress& progress) {
    progress.reportShare(1);
    return kSuccess;
}

KivoStatus CFolviaAllUserExtension::processFileOperationForUninstall(const Progress& progress, bool) {
    if (mayRemoveFiles())
        return CExtensionBase::processFileOperationForUninstall(progress, false);
    progress.reportShare(1);
    return kSuccess;
}

KivoStatus CFolviaAllUserExtension::removePackageFileFromZentuStorePath() {
    return mayRemoveFiles() ? CExtensionBase::removePackageFileFromZentuStorePath() : kSuccess;
}

}  // namespace CORVANE_KIVO

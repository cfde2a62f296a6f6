// Records a plug-in folder that a host loads already.
#include "database/KivoDBWrapper.h"
#include "database/Scopes.h"
#include "extensions/Hylo/HyloExtension.h"
#include "foundation/Log.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {

MoroStatus CHyloExtension::migrateInstalledExtension(const std::string& folder, int& extId,
                                                     const std::string& hostCode) {
    const ScopedSession callersSession;
    const bool isSystemFolder = m_isSystem;
    UpdateInfo info;
    if (auto result = validateFound(folder, hostCode, info); result.failed()) {
        logError("CHyloExtension::migrateInstalledExtension: validateExtension() failed for ext %s, status = %d!",
                 folder.c_str(), result.status);
        return result;
    }

    // A record of the other database describes another folder. It is never rewritten for this one, and stands in for
    // it only when it is the machine's, of the same version.
    if (m_isSystem != isSystemFolder && (info.isUpdate || isSystemFolder)) {
        m_isSystem = isSystemFolder;
        m_extId = kEmptyHandle.extID;
        info = {};
    }
    database().setExtensionDBSession(m_isSystem);

    if (info.isReinstall && !info.isCurrentUserMapped) {
        if (const auto status = associateCurrentUser(info); status < 0)
            return {status};
    }
    if (info.isReinstall && !info.isUpdate) {
        logInfo(
            "CHyloExtension::migrateInstalledExtension: returning after associating with the already installed plugin");
        return {};
    }

    const auto status = recordFound(folder);
    if (status >= 0)
        extId = m_extId;
    return {status};
}

MoroStatus CHyloExtension::validateFound(const std::string& folder, const std::string& hostCode, UpdateInfo& info) {
    for (const auto& product : catalogue().m_productList) {
        if (product->m_tokenMgr.getHyloHostCode() != hostCode)
            continue;
        for (const auto& requirement : m_pavoInfo.m_products) {
            if (supports(*product, requirement))
                m_supportedProducts.push_back(product);
        }
    }

    InstallRequest request;
    request.unzippedFolder = folder;
    bool isNew = false;
    m_isPreInstalled = true;  // keeps the validation from adding the hosts of other codes
    auto result = validateExtension(request, info, isNew);
    m_isPreInstalled = false;
    return result;
}

KivoStatus CHyloExtension::associateCurrentUser(UpdateInfo& info) {
    if (const auto status = updateCurrentUserExtensionAssociation(info); status < 0) {
        logError("CHyloExtension::migrateInstalledExtension:updateCurrentUserExtensionAssociation() failed for ext %s, "
                 "status = %d!",
                 m_packageFilePath.c_str(), status);
        return status;
    }
    if (const auto status = database().updateExtensionStateByExtId(m_extId, ExtensionState::Enabled); status < 0) {
        logError("CHyloExtension::migrateInstalledExtension: updateExtensionStateByExtId() failed for extension %s, "
                 "status is %d!",
                 name(), status);
        return status;
    }
    logInfo("CHyloExtension::migrateInstalledExtension: Successfully updated user %s association with the existing "
            "installed plugin",
            m_user.m_userName.c_str());
    return kSuccess;
}

KivoStatus CHyloExtension::recordFound(const std::string& folder) {
    DestFiles files;
    if (const auto status = copyTargetFilesForInstall(folder, {}, {.isMigration = true}, files); status < 0) {
        logError("CHyloExtension::migrateInstalledORVX: copyTargetFilesForInstall() failed for extension \"%s\", "
                 "unzippedFolder is \"%s\", status is %d!",
                 name(), folder.c_str(), status);
        return status;
    }

    logTrace("CHyloExtension::migrateInstalledORVX:  update DB...");
    const auto status = updateDbOnInstall("", files, "", nullptr);
    if (status < 0) {
        logError(
            "CHyloExtension::migrateInstalledORVX:  updateDBOnInstall() failed for extension \"%s\", status is %d!",
            name(), status);
    }
    return status;
}

}  // namespace CORVANE_KIVO

#include "extensions/Tarn/TarnExtensionBase.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Path.h>

#include "database/KivoDBWrapper.h"
#include "database/Scopes.h"
#include "descriptors/ResourceFileParser.h"
#include "extensions/packages/InstallNote.h"
#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/text/Paths.h"
#include "integrity/HashService.h"
#include "platform/PathWalk.h"
#include "platform/Root.h"
#include "privileged/ElevateClient.h"
#include "products/VirtualProduct.h"

namespace CORVANE_KIVO {
namespace {

std::string storeNameOf(const Products& products) {
    if (products.empty())
        return kVirtualProductName;
    return products.size() == 1 ? products.front()->m_name : "Shared";
}

// The time stamp is advanced past those that are taken, since such a copy may be another extension's.
std::string freePackagePath(const std::string& storeFolder, const std::string& packagePath) {
    const auto stem = storeFolder + '/' + Poco::Path(packagePath).getBaseName();
    for (Poco::LocalDateTime time;; time += Poco::Timespan::SECONDS) {
        auto path = stem + Poco::DateTimeFormatter::format(time, "_%Y%m%d%H%M%S") + ".tarn";
        if (CFileOperation::exist(path) != kSuccess)
            return path;
    }
}

}  // namespace

HashResponse CTarnExtensionBase::getOriginalHash(HashManagerDelegate*) {
    return {};
}

KivoStatus CTarnExtensionBase::processExtensionUpdate() {
    return catchAndLog("CTarnExtensionBase::processExtensionUpdate", kErrUnknownException, [&] {
        ScopedTransaction transaction;
        if (transaction.status() < 0)
            return transaction.status();
        logDebug("CTarnExtensionBase::install: calling removeOldFiles()...");
        // Within the install what goes is only set aside until the new version is recorded, so an update run as
        // root takes away what only the earlier version had, as an ordinary user's does.
        if (const auto status = removeOldFiles(); status < 0) {
            return logAndReturn(
                status, "CTarnExtensionBase::install: removeOldFiles() failed for extension \"%s\", status is %d!",
                name(), status);
        }
        return transaction.commit();
    });
}

KivoStatus CTarnExtensionBase::copyExtToZentuStorePath(const InstallRequest& request, std::string& storePath) const {
    const auto& packagePath = request.packagePath;
    logTrace("CTarnExtensionBase::copyExtToZentuStorePath: start copy ext file \"%s\" to zentu-store...",
             packagePath.c_str());
    if (packagePath.empty())
        return kSuccess;
    const auto [folderStatus, storeFolder] = createStoreFolder();
    if (folderStatus < 0)
        return folderStatus;
    if (platform::isWithin(packagePath, storeFolder) && !CUtility::hasDotDotComponent(packagePath)) {
        storePath = packagePath;
        return kSuccess;
    }

    storePath = freePackagePath(storeFolder, packagePath);
    // No placement passes through the store, so a copy killed there is cleared by the next one.
    platform::removeDraftsOfEndedProcesses(storeFolder);
    if (const auto status = InstallNote(m_pavoInfo.m_name).addPackageCopy(storePath); status < 0)
        return status;
    const auto copyStatus = request.package ? CFileOperation::copyFile(*request.package, storePath)
                                            : CFileOperation::copyFile(packagePath, storePath, true);
    if (copyStatus < 0 || context().m_isRunningAsRoot || m_destType != KivoExtensionDestType::Machine)
        return copyStatus;
    const auto status = CKivoElevateClient::getInstance().changeOwnerToRoot(storePath);
    if (status < 0) {
        logError("CTarnExtensionBase::copyExtToZentuStorePath: changeOwnerToRoot() failed for path %s, status = %d!",
                 storePath.c_str(), status);
    }
    return status;
}

Result<std::string> CTarnExtensionBase::createStoreFolder() const {
    const bool isMachineWide = m_destType == KivoExtensionDestType::Machine;
    auto folder = isMachineWide || context().m_isRunningAsRoot ? context().m_systemZentuStorePath
                                                               : context().m_userZentuStorePath;
    folder += '/' + storeNameOf(m_supportedProducts);
    if (isMachineWide || !m_forAllFlag.isForAll)
        return {CFileOperation::makeDirectory(folder), folder};
    CUtility::replaceUserHomeFolder(folder, m_user.m_homeFolder);
    return {utils::CFileUtils::createDirectoriesWithOwnershipWrapper(folder, &m_user, false), folder};
}

KivoStatus CTarnExtensionBase::inPlacement(const std::function<KivoStatus()>& work) {
    const bool ownsPlacement = !m_placement.isOpen();
    if (ownsPlacement)
        m_placement.open();
    auto status = work();
    if (status >= 0)
        status = m_placement.finishFolders();
    if (ownsPlacement && status < 0)
        m_placement.rollBack();
    else if (ownsPlacement)
        m_hasSkippedPaths = m_placement.keep() || m_hasSkippedPaths;
    return status;
}

KivoStatus CTarnExtensionBase::updateExtensionDependencies() {
    int count = 0;
    if (const auto status = database().getExtDependencyCount(m_extId, count); status < 0) {
        return logAndReturn(
            kErrReadDependencyCountFailed,
            "CTarnExtensionBase::updateDBOnInstall: getExtDependencyCount() failed for extId %d, status = %d!", m_extId,
            status);
    }
    if (count != 0) {
        logTrace("CTarnExtensionBase::updateDBOnInstall: reinstalling/updating( depCount %d ) extensions %s, extId %d "
                 "will NOT touch dependency!",
                 count, name(), m_extId);
        return kSuccess;
    }
    const auto logUnsaved = [&](const char* step, const std::string& dependency, KivoStatus status) {
        logError("CTarnExtensionBase::updateDBOnInstall: %s() failed for extId %d, dependency is \"%s\", status = %d!",
                 step, m_extId, dependency.c_str(), status);
    };

    logTrace("CTarnExtensionBase::updateDBOnInstall: saving ext-dependency-info for extensions %s...", name());
    for (const auto& requiredName : m_pavoInfo.m_dependencies) {
        if (const auto status = database().saveExtDependencyInfo(m_extId, requiredName); status < 0) {
            logUnsaved("saveExtDependencyInfo", requiredName, status);
            return kErrSaveDependencyNameFailed;
        }
    }
    logTrace("CTarnExtensionBase::updateDBOnInstall: saving ext-dependency for extensions %s...", name());
    for (const auto& [isSystem, requiredId] : m_requiredExtensions) {
        // In the other database the same id means another extension.
        if (isSystem != database().isSystemSession())
            continue;
        if (const auto status = database().saveExtDependency(m_extId, requiredId); status < 0) {
            logUnsaved("saveExtDependency", std::to_string(requiredId), status);
            return kErrSaveDependencyFailed;
        }
    }
    return kSuccess;
}

KivoStatus CTarnExtensionBase::saveResources() {
    logTrace("CTarnExtensionBase::saveResources: saving resource files for extensions %s...", name());
    if (const auto status = CResourceFileParser::saveResourceToDB(m_extId, m_l10nInfo); status < 0) {
        return logAndReturn(
            kErrSaveResourcesFailed,
            "CTarnExtensionBase::updateDBOnInstall: saveResourceToDB() failed for extId %d, status = %d!", m_extId,
            status);
    }
    return kSuccess;
}

KivoStatus CTarnExtensionBase::saveCustomTokens() {
    logTrace("CTarnExtensionBase::saveCustomTokens: saving customized token for extensions %s...", name());
    if (const auto status = database().saveCustomTokenInfo(m_extId, m_pavoInfo.m_fileTokens); status < 0) {
        return logAndReturn(
            kErrSaveCustomTokensFailed,
            "CTarnExtensionBase::updateDBOnInstall: saveCustomTokenInfo() failed for extId %d, status = %d!", m_extId,
            status);
    }
    return kSuccess;
}

KivoStatus CTarnExtensionBase::savePavoFileInfoToDB() const {
    const auto status = database().saveExtFileInfo(m_extId, m_pavoInfo.m_contentFileLists);
    if (status < 0) {
        logError("CTarnExtensionBase::savePavoFileInfoToDB: saveExtFileInfo() failed for extension %s, extId %d, "
                 "status = %d!",
                 name(), m_extId, status);
    }
    return status;
}

}  // namespace CORVANE_KIVO

// Removes an installed plug-in's folder and the data that the hosts keep for it.
#include "database/KivoDBWrapper.h"
#include "descriptors/ManifestConverter.h"
#include "extensions/Hylo/HyloExtension.h"
#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "files/HyloUtils.h"
#include "foundation/Log.h"
#include "platform/System.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {
namespace {

namespace CHyloUtils = utils::CHyloUtils;

KivoStatus removePluginFiles(const std::string& folder) {
    const auto presence = CFileOperation::exist(folder);
    if (presence == kErrPathNotFound) {
        logDebug("CHyloExtension::removePluginFiles:: file %s does not exist, returning", folder.c_str());
        return kSuccess;
    }
    if (presence < 0) {
        return logAndReturn(presence, "CHyloExtension::removePluginFiles::exist() failed for file %s, status = %d!",
                            folder.c_str(), presence);
    }
    const auto status = CFileOperation::deleteFile(folder);
    if (status < 0) {
        logError("CHyloExtension::removePluginFiles::deleteFile() failed for file %s, status is %d!", folder.c_str(),
                 status);
    }
    return status;
}

// One for each major version of the host, but for the Orvo family.
std::vector<std::string> storageFoldersOf(const std::string& storageBase, const std::string& sapCode) {
    const auto folder = storageBase + '/' + sapCode;
    return CHyloUtils::isOrvoFamily(sapCode) ? std::vector{folder} : utils::CFileUtils::getDirectoryFiles(folder);
}

}  // namespace

KivoStatus CHyloExtension::processFileOperationForUninstall(const Progress&, bool keepData) {
    const auto failed = [](const char* step, const char* idName, int id, KivoStatus status) {
        return logAndReturn(status,
                            "CHyloExtension::processFileOperationForUninstall: %s( %s %d ) failed, status = %d!", step,
                            idName, id, status);
    };
    DestFiles folders;
    if (const auto status = database().getInstalledFiles(m_extId, true, folders); status < 0)
        return failed("getInstalledFiles", "extId", m_extId, status);
    SharedFiles shared;
    if (const auto status = database().getSharedFiles(m_extId, shared); status < 0)
        return failed("getSharedFiles", "extId", m_extId, status);

    for (const auto& folder : folders) {
        // A version that waits for its removal may have been installed again meanwhile.
        if (shared.mapped.contains(folder.m_fileId)) {
            logTrace("CHyloExtension::processFileOperationForUninstall: folder %s is still referred by other "
                     "extensions, ignore it...",
                     folder.m_destination.c_str());
            m_isFolderKept = true;
            continue;
        }
        if (const auto status = removefilesForUninstall(folder.m_destination, keepData); status < 0)
            return status;
        platform::checkpoint("folder-removed");
        if (const auto status = database().removeFilePath(folder.m_fileId); status < 0)
            return failed("removeFilePath", "fileId", folder.m_fileId, status);
    }
    return kSuccess;
}

KivoStatus CHyloExtension::removefilesForUninstall(const std::string& folderName, bool keepData) {
    const auto [pathStatus, folder] = getPluginInstallPathWrapper(folderName);
    if (pathStatus < 0) {
        logError(
            "CHyloExtension::removefilesForUninstall, failed to fetch plugin install path for file %s, status is %d",
            folderName.c_str(), pathStatus);
        return pathStatus;
    }

    const bool removesData = !keepData && initialisePavoInfo(folder) >= 0;
    const auto status = removePluginFiles(folder);
    // What another account put in the plug-in's folder stays, and so does the folder; the plug-in's own data goes
    // with the rest of its own.
    const bool isSkipped = status == kErrStoredPathsSkipped;
    m_hasSkippedPaths |= isSkipped;
    if ((status >= 0 || isSkipped) && removesData) {
        removePluginStorageData();
        removePluginStorageTempData();
    }
    return isSkipped ? kSuccess : status;
}

KivoStatus CHyloExtension::initialisePavoInfo(const std::string& pluginFolder) {
    auto [status, descriptor] =
        CManifestConverter::generatePavoForHyloExtension(pluginFolder, ExtensionPackageType::Unknown);
    if (status < 0)
        return logAndReturn(status, "HyloExtension::initialisePavoInfo, Failed to generate pavo for hylo extension");
    m_pavoInfo = std::move(descriptor);
    return status;
}

void CHyloExtension::removePluginStorageData() const {
    const auto [status, base] = CHyloUtils::getPluginStorageDataFolderBasePath();
    if (status >= 0) {
        removePluginDataFolder(base);
        return;
    }
    logError("CHyloExtension::removePluginStorageData: getPluginStorageDataFolderBasePath() failed, status = %d!",
             status);
}

void CHyloExtension::removePluginStorageTempData() const {
    const auto [status, base] = CHyloUtils::getPluginStorageTempDataBasePath();
    if (status < 0)
        logError("CHyloExtension::removePluginStorageTempData: temp path could not be fetched");
    else if (CFileOperation::exist(base) < 0)
        logDebug("CHyloExtension::removePluginStorageTempData: temp storage path does not exist, do nothing");
    else
        removePluginDataFolder(base);
}

// The id is a plain name, since initialisePavoInfo has read it.
void CHyloExtension::removePluginDataFolder(const std::string& storageBase) const {
    for (const auto& requirement : m_pavoInfo.m_products) {
        const auto [status, sapCodes] = catalogue().getSapCodeForHyloHost(requirement.m_name);
        if (status < 0) {
            logError("CHyloExtension::removePluginDataFolder: Failed to get sap code for supported hylo app %s",
                     requirement.m_name.c_str());
            return;
        }
        for (const auto& sapCode : sapCodes) {
            for (const auto& storage : storageFoldersOf(storageBase, sapCode)) {
                const auto data = CHyloUtils::getPluginDataPathByPluginId(storage, m_pavoInfo.m_id);
                if (CFileOperation::deleteFileIfExist(data) < 0) {
                    logError("CHyloExtension::removePluginDataFolder: Failed to delete plugin Data folder at path %s",
                             data.c_str());
                }
            }
        }
    }
}

}  // namespace CORVANE_KIVO

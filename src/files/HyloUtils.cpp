#include "files/HyloUtils.h"

#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "files/PackageFiles.h"
#include "foundation/Enumerations.h"
#include "foundation/Locations.h"
#include "foundation/Log.h"
#include "foundation/PlatformUtils.h"
#include "platform/FileSystem.h"

namespace CORVANE_KIVO::utils::CHyloUtils {
namespace {

constexpr char kStorageFolder[] = "Corvane/HYLO/PluginsStorage";
constexpr char kManifestMissing[] = "Json Manifest file can not be found.";

// A package may reach its plug-in's folder through one of its own links, which the unpacker keeps inside it.
bool holdsManifest(const std::string& folder) {
    std::string path;
    return CUtility::findManifestFile(platform::targetOf(folder), kHyloManifestFile, path) >= 0;
}

Result<std::string> noPluginFolder(const char* reason) {
    return {logAndReturn(kErrPluginFolderNotFound, "%s", reason)};
}

}  // namespace

bool isOrvoFamily(std::string_view sapCode) {
    return !CUtility::getPackageName(sapCode).empty();
}

std::string getPluginStoragePath(const std::string& userDataFolder) {
    return userDataFolder + '/' + kStorageFolder;
}

Result<std::string> getPluginStorageDataFolderBasePath() {
    const auto [status, folder] = CFileUtils::getUserDataFolderPath();
    if (status < 0) {
        logError("CHyloUtils::getPluginStorageDataFolderBasePath: user data folder path could not be fetched");
        return {status};
    }
    return {kSuccess, getPluginStoragePath(folder)};
}

Result<std::string> getPluginStorageTempDataBasePath() {
    const auto [status, folder] = CFileUtils::getSystemTempFolderPath();
    if (status < 0) {
        logError("CHyloUtils::getPluginStorageTempDataBasePath: system's temp path could not be fetched");
        return {status};
    }
    return {kSuccess, folder + kStorageFolder};
}

std::string getPluginDataRoot(const std::string& hostStorageFolder) {
    return hostStorageFolder + "/External";
}

std::string getPluginDataPathByPluginId(const std::string& hostStorageFolder, const std::string& pluginId) {
    return getPluginDataRoot(hostStorageFolder) + '/' + pluginId;
}

std::string getInstallFolderPathWithPlaceholder(bool isSystem, bool isHybrid) {
    if (isSystem)
        return "$systemPlugins/External/";
    return isHybrid ? "$systemPlugins/" + CFileUtils::getUserName() + "/External/" : "$localPlugins/External/";
}

std::string getPlatformForHybridPlugin() {
    const auto name = CPlatformUtils::getPlatformLowerCase();
    return name == "windows" ? "win" : name;
}

std::string getAddonFilePath(const std::string& pluginFolder, const std::string& addonName) {
    return pluginFolder + '/' + getPlatformForHybridPlugin() + '/' + CPlatformUtils::getProcessorName() + '/' +
           addonName;
}

Result<std::string> findHyloPluginFolder(const std::string& packageFolder) {
    if (CFileOperation::exist(packageFolder) < 0)
        return noPluginFolder(kManifestMissing);
    if (holdsManifest(packageFolder))
        return {kSuccess, packageFolder};

    auto candidates = CFileUtils::getDirectoryFiles(packageFolder);
    std::erase_if(candidates,
                  [](const std::string& entry) { return CFileOperation::isFile(entry) >= 0 || !holdsManifest(entry); });
    if (candidates.empty())
        return noPluginFolder(kManifestMissing);
    if (candidates.size() > 1)
        return noPluginFolder("Multiple folders containing json manifest file was found.");
    return {kSuccess, platform::targetOf(candidates.front())};
}

std::string getPluginManifestPath(const std::string& pluginFolder) {
    return pluginFolder + '/' + kHyloManifestFile;
}

}  // namespace CORVANE_KIVO::utils::CHyloUtils

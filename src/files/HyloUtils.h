// The names and places of Hylo plug-ins, which the hosts rely on as much as the library does.
#pragma once

#include <string>
#include <string_view>

#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO {

// Below the user's "Corvane" folder or the machine's.
inline constexpr char kHyloCommonPluginFolder[] = "HYLO/Plugins/External";

inline constexpr char kHyloManifestFile[] = "manifest.json";

namespace utils::CHyloUtils {

// The hosts of the Orvo family keep one storage folder for all their versions.
bool isOrvoFamily(std::string_view sapCode);

// Where hosts keep the data of plug-ins, in a folder for each SAP code: below any user's data folder, below the
// process user's, and below the temporary folder.
std::string getPluginStoragePath(const std::string& userDataFolder);
Result<std::string> getPluginStorageDataFolderBasePath();
Result<std::string> getPluginStorageTempDataBasePath();

// The data of all plug-ins, and of one, in a host's storage folder. The id is not checked.
std::string getPluginDataRoot(const std::string& hostStorageFolder);
std::string getPluginDataPathByPluginId(const std::string& hostStorageFolder, const std::string& pluginId);

// A common plug-in folder as the PluginsInfo files name it, ending in "/". The hosts resolve the placeholder.
std::string getInstallFolderPathWithPlaceholder(bool isSystem, bool isHybrid);

// The folder of a plug-in that holds the add-ons for this platform, and this machine's add-on of that name.
std::string getPlatformForHybridPlugin();
std::string getAddonFilePath(const std::string& pluginFolder, const std::string& addonName);

// The folder itself when it holds a manifest, else the only one of its sub-folders that does, where a link of the
// package to one of its folders leads to that folder. With none or several: kErrPluginFolderNotFound.
Result<std::string> findHyloPluginFolder(const std::string& packageFolder);

std::string getPluginManifestPath(const std::string& pluginFolder);

}  // namespace utils::CHyloUtils
}  // namespace CORVANE_KIVO

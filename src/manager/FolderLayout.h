// Where the library's folders lie, and the making of them. The paths are kept in the context.
#pragma once

#include <string>

#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO::FolderLayout {

// These follow the machine's or the user's data folder.
inline constexpr char kConfigurationFolder[] = "/Corvane/MORO/Configuration";
inline constexpr char kDatabaseFolder[] = "/Corvane/MORO/Configuration/DB";

inline constexpr char kLumoConfigFileName[] = "LumoConfigV2.xml";

// The folder of a machine token, with `rest` appended. It fails before start-up.
Result<std::string> pathBelow(const char* token, const std::string& rest = {});

// Computes the paths of the stores, the temporary folder and the remote configuration.
KivoStatus initFileSystemPath();

// Makes those folders; root makes none of the user's. Each failure is also sent as an event.
KivoStatus initFileSystem();

// Computes and makes the log folder. There is no log yet, so failures go to standard output.
KivoStatus createLogPath();

// Tells the host that a folder could not be made, and returns the failure's status.
KivoStatus createFileSystemAnalytics(const char* folderName, const MoroStatus& failure);

// The user's preferences folder, which holds the marker files.
Result<std::string> getConfigFolder();

// The file that redirects the library to a staging back end; empty before start-up.
std::string getStageEndPointPath();

// What follows the last "/" of the home folder, a final one apart; empty in the custom hook.
Result<std::string> getUserName(bool fromProcessHome);

}  // namespace CORVANE_KIVO::FolderLayout

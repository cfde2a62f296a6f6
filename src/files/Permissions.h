// Who owns a path and who may use it. No change ever goes through a final symbolic link.
#pragma once

#include <sys/types.h>

#include <string>

#include "KivoCoreLib.h"
#include "foundation/MoroStatus.h"
#include "foundation/User.h"

namespace CORVANE_KIVO::utils::CFileUtils {

// Of the item itself: a link owned by another is not taken for the root's file that it leads to.
Result<bool> isFileOwnerRoot(const std::string& path);

// True when the mode is in place, also when it already was.
bool setMode(const std::string& path, mode_t mode);

// Sets the modes of a whole tree, each folder after its entries, and passes over links. Stops at the first failure.
bool setModeRecursive(const std::string& path, mode_t folderMode, mode_t fileMode);

// Refuses a missing path, a symbolic link, and a file that has a second hard link. All that follow run it first.
MoroStatus validateLinksOnFile(const std::string& path);

// Unlocks the path and sets the mode 0744.
MoroStatus makeFileReadableForAllUsers(const std::string& path);
MoroStatus setMoroSysNewDBPermission(const std::string& path);

// Unlocks the path and sets the mode 0777. With `useElevation` the helper makes a change of mode that was refused.
MoroStatus grantFullAccessToAllUsers(const std::string& path, bool useElevation);
MoroStatus setLumoConfigNewDirPermission(const std::string& path, bool useElevation);

// The group stays.
MoroStatus changeOwner(const CKivoUser* user, const std::string& path);

// Gives a whole tree to the user. Stops at the first failure: a link, or a file with a second name, below is one.
MoroStatus changeOwnershipRecursive(const CKivoUser* user, const std::string& path);

}  // namespace CORVANE_KIVO::utils::CFileUtils

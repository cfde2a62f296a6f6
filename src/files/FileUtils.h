// Whole files, temporary paths, chains of folders and the parts of a path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "KivoCoreLib.h"
#include "foundation/MoroStatus.h"
#include "foundation/User.h"

namespace CORVANE_KIVO::utils::CFileUtils {

// The content of a regular file, reached through the helper if need be. Empty on any failure.
std::string fileNameToContent(const std::string& path);

// Replaces the destination, through the helper if need be, once all of the content is in a temporary file. The drafts
// that ended processes left beside it go first.
KivoStatus writeContentToFile(const std::string& path, std::string_view content);

// A new path in the temporary folder. Nothing is made there.
Result<std::string> getTimestampedTempFolderPath();

// Makes the folder and its missing parents, without the helper.
KivoStatus createDirectories(const std::string& path);

// Makes the folders of `path` from its first "Corvane" folder downwards, and gives each new one to the user. That
// anchor folder must exist unless `mayCreateAnchor`. A `base` takes the place of the machine's root.
KivoStatus createDirectoriesWithOwnership(const std::string& path, const CKivoUser* user, bool mayCreateAnchor,
                                          const std::string& base);
KivoStatus createDirectoriesWithOwnershipWrapper(const std::string& path, const CKivoUser* user, bool mayCreateAnchor);

// Makes "Corvane/MORO" below `base`, where "Corvane" must exist.
KivoStatus createSystemMoroFolder(const std::string& base);

// The text before the last "/"; kErrInvalidDestination when there is none.
Result<std::string> getParentDirectoryPath(const std::string& path);

// The text after the last "/"; empty when there is none.
std::string getFileName(const std::string& path);

// The full paths of a folder's entries but the hidden ones, in the system's order. None when it cannot be listed.
std::vector<std::string> getDirectoryFiles(const std::string& folder);

MoroStatus renameFile(const std::string& source, const std::string& destination);

// A rename that fails, for whatever reason, is done again by the helper.
MoroStatus renameFileWithElevationWrapper(const std::string& source, const std::string& destination);

}  // namespace CORVANE_KIVO::utils::CFileUtils

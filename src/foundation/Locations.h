// Where things are: the standard folders, and the files that are shipped beside the library.
#pragma once

#include <optional>
#include <string>

#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO {

inline constexpr char kCorvaneFolder[] = "Corvane";

// Where a call keeps a note of its own for one extension: beside the caller's own database, which for root is the
// machine's, named by `prefix` and a digest of the extension's name, which may hold any character. Empty where the
// process has no folder of its own database.
std::string noteBesideOwnDatabase(const std::string& prefix, const std::string& extensionName);

// What the note at `path` holds; nothing where there is none or it cannot be read. A call that was killed while it
// replaced one of the notes beside the database left its draft there, which goes first.
std::optional<std::string> readNoteBesideOwnDatabase(const std::string& path);

namespace utils::CFileUtils {

// The process user's private temporary folder, ending in "/"; kErrFolderNotFound when there is none.
Result<std::string> getSystemTempFolderPath();

// The user's Application Support folder and the "Corvane" folders in the user's and in the machine's, without a
// trailing "/". The user is the one of the first call.
Result<std::string> getUserDataFolderPath();
Result<std::string> getUserCorvaneFolderPath();
Result<std::string> getSystemCorvaneFolderPath();

// Home folders on network shares have no second form on this platform: success and an empty text.
Result<std::string> getUNCHomeFolder(const std::string& path);

// The file that this code was loaded from; empty when the loader does not tell.
std::string getLibraryPath();

// The path of a file in the "Resources" folder beside the library's folder.
std::string getLibraryResourcePath(const std::string& fileName);

// The remote configuration that is shipped with the library.
std::string getLibraryLumoConfigPath();

// No remote configuration is built in on this platform: kErrPathNotFound.
Result<std::string> getLumoConfigContent();

// Loads the installed-products library from the library's own folder; null when that fails.
void* getTrevoLibHandle();

// Returns the loader's result, which is 0 for success.
int closeLibrary(void* handle);

}  // namespace utils::CFileUtils
}  // namespace CORVANE_KIVO

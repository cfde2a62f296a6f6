// Creating, copying, renaming and deleting. Nothing here throws; true means done.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "NestoUtils/LogSink.h"

namespace NestoUtils::FileUtils {

// Makes the folder and its missing parents. With `setPermissions` each new one gets mode 0775 and, unless that is
// a link, the owner and group of the nearest ancestor that existed.
bool CreateDirectoryAtPathEx(const std::string& path, nesto::Logger* logger, bool setPermissions);
bool CreateDirectoryAtPath(const std::string& path, bool setPermissions, nesto::Logger* logger = nullptr);

// Writes atomically, and so replaces a link instead of writing through it. Unless `skipLinkCheck` is set, a path
// below a linked folder is refused.
bool CreateFileWithContentAtPath(const std::string& path, std::string_view content, bool skipLinkCheck = false);

// Copies a file or a whole folder, making the destination's parents. Only a file can overwrite, and never itself.
bool CopyFileFromSourceToDestination(const std::string& source, const std::string& destination, bool overwrite,
                                     nesto::Logger* logger = nullptr);

// The same into a folder, under the source's name. The source path must hold a "/".
bool CopyFileToDirectory(const std::string& source, std::string folder, bool overwrite,
                         nesto::Logger* logger = nullptr);

// Copies what is in a folder with the system's copy tool.
bool utilCopySrcFolderToDstFolder(const std::string& source, const std::string& destination);

bool RenamePathToPath(const std::string& from, const std::string& to, nesto::Logger* logger = nullptr);

// Deletes a file, an empty folder or a link, dangling or not. What is not there counts as deleted.
bool DeleteFileAtPath(const std::string& path);

// Without `recursive` a folder that has entries stays; with `checkSpecialPath` so does what IsOSSpecialPath names.
bool DeleteDirectoryAtPath(const std::string& path, bool recursive, nesto::Logger* logger, bool logSuccess,
                           bool checkSpecialPath);

// Deletes at every depth, except the files whose full paths occur in the text `keep`.
void DeleteFilesWithExtension(const std::string& folder, const std::string& extension, std::string_view keep,
                              nesto::Logger* logger = nullptr);

bool SetMode(const std::string& path, mode_t mode);
bool SetWorkingDirectory(const std::string& path);

// The utilities keep no buffers, so there is nothing to flush. Always true.
bool FlushFileBuffers(const std::string& path);

// What the desktop's file viewer does with an existing folder.
bool HideDirectoryAtPath(const std::string& path, nesto::Logger* logger = nullptr);
bool UnHideDirectoryAtPath(const std::string& path, nesto::Logger* logger = nullptr);
bool OpenDirectoryAtPath(const std::string& path, nesto::Logger* logger = nullptr);

}  // namespace NestoUtils::FileUtils

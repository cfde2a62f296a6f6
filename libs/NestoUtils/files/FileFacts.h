// Questions about one file, folder or bundle.
#pragma once

#include <optional>
#include <string>

#include "NestoUtils/LogSink.h"

namespace NestoUtils::FileUtils {

enum class FileType { Ordinary = 0, SymbolicLink = 1, BelowSymbolicLink = 2, HardLinked = 3 };

// These follow links, so a dangling link does not exist.
bool PathExists(const std::string& path);
bool PathExists(const std::string& path, bool& isDirectory);
bool IsDirectory(const std::string& path);

bool IsSymbolicLink(const std::string& path);

// Parents are checked up to the machine's root or its "/var", which is itself a link on the library's home system.
bool IsBelowSymbolicLink(std::string path);

// Whether writing to the path could reach a file somewhere else. A missing path is ordinary and a folder counts as
// hard-linked. Only the first finding is told: a link may also lie below a link.
FileType CheckFileType(const std::string& path, bool checkParents, bool checkHardLinks);

// A lone ".DS_Store" does not count. False when the folder cannot be listed.
bool isDirectoryEmpty(const std::string& path);

// Both are those of the item itself, also when it is a link. The permission bits are in decimal: "493" for 0755.
std::optional<unsigned long long> GetFileSize(const std::string& path);
std::optional<std::string> GetPermissionsOfFileAtPath(const std::string& path);

// Whether the path is a volume's root, one of the system's folders or the login user's home; a yes is reported.
// Only the text is compared, apart from trailing separators.
bool IsOSSpecialPath(const std::string& path, nesto::Logger* logger = nullptr);
bool IsCorvaneSpecialPath(const std::string& path, nesto::Logger* logger = nullptr);

// The version that the application's "Contents/Info.plist" states.
std::optional<std::string> getApplicationVersion(std::string appPath);

// False when the path is no folder. `out` stays as it is for a bundle without an executable.
bool GetBundleExecutablePath(const std::string& bundlePath, std::string& out);

}  // namespace NestoUtils::FileUtils

#include "NestoUtils/files/FileFacts.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "NestoUtils/files/FileContents.h"
#include "NestoUtils/files/KnownFolders.h"
#include "NestoUtils/files/Paths.h"
#include "NestoUtils/files/VolumeFacts.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/Root.h"

namespace NestoUtils::FileUtils {
namespace {

constexpr std::string_view kSystemFolders[] = {"/Applications",
                                               "/Library",
                                               "/Library/Application Support",
                                               "/Library/Preferences",
                                               "/System",
                                               "/Users",
                                               "/usr",
                                               "/var",
                                               "/bin",
                                               "/sbin",
                                               "/etc",
                                               "/private",
                                               "/usr/local"};

std::optional<struct stat> factsOfItem(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 ? std::optional(facts) : std::nullopt;
}

const char* whySpecial(std::string path) {
    if (RemoveSeparatorAtEnd(path) && path.empty())
        path = "/";
    if (IsVolumeRoot(path))
        return "Volume Root";
    if (std::ranges::count(kSystemFolders, platform::machinePath(path)) != 0)
        return "System path";
    return path == GetDirectoryPath(PathType::UserHome) ? "User home folder" : nullptr;
}

}  // namespace

bool PathExists(const std::string& path) {
    bool isDirectory = false;
    return PathExists(path, isDirectory);
}

bool PathExists(const std::string& path, bool& isDirectory) {
    struct stat facts {};
    const bool exists = ::stat(path.c_str(), &facts) == 0;
    isDirectory = exists && S_ISDIR(facts.st_mode);
    return exists;
}

bool IsDirectory(const std::string& path) {
    bool isDirectory = false;
    return PathExists(path, isDirectory) && isDirectory;
}

bool IsSymbolicLink(const std::string& path) {
    const auto facts = factsOfItem(path);
    return facts && S_ISLNK(facts->st_mode);
}

bool IsBelowSymbolicLink(std::string path) {
    const auto varFolder = platform::realPath("/var");
    for (auto child = path; GetParentDirectory(path); child = path) {
        if (path == child || path == varFolder || path == platform::root())
            break;
        if (IsSymbolicLink(path))
            return true;
    }
    return false;
}

FileType CheckFileType(const std::string& path, bool checkParents, bool checkHardLinks) {
    const auto facts = factsOfItem(path);
    if (facts && S_ISLNK(facts->st_mode))
        return FileType::SymbolicLink;
    if (checkHardLinks && facts && (facts->st_nlink > 1 || S_ISDIR(facts->st_mode)))
        return FileType::HardLinked;
    return checkParents && IsBelowSymbolicLink(path) ? FileType::BelowSymbolicLink : FileType::Ordinary;
}

bool isDirectoryEmpty(const std::string& path) {
    const auto names = GetNamesAtPath(path);
    return names && std::ranges::all_of(*names, [](const std::string& name) { return name == ".DS_Store"; });
}

std::optional<unsigned long long> GetFileSize(const std::string& path) {
    const auto facts = factsOfItem(path);
    return facts ? std::optional(static_cast<unsigned long long>(facts->st_size)) : std::nullopt;
}

std::optional<std::string> GetPermissionsOfFileAtPath(const std::string& path) {
    const auto facts = factsOfItem(path);
    return facts ? std::optional(std::to_string(facts->st_mode & ALLPERMS)) : std::nullopt;
}

bool IsOSSpecialPath(const std::string& path, nesto::Logger* logger) {
    const char* reason = whySpecial(path);
    if (reason)
        kFileUtilsLog.warn(logger, "Path %s is a special path: %s", path.c_str(), reason);
    return reason != nullptr;
}

bool IsCorvaneSpecialPath(const std::string& path, nesto::Logger* logger) {
    return IsOSSpecialPath(path, logger);
}

std::optional<std::string> getApplicationVersion(std::string appPath) {
    if (!AppendPath(appPath, "/Contents/Info.plist"))
        return std::nullopt;
    const auto description = platform::PropertyList::load(appPath);
    return description ? description->textOf(platform::kBundleVersionKey) : std::nullopt;
}

bool GetBundleExecutablePath(const std::string& bundlePath, std::string& out) {
    if (!IsDirectory(bundlePath))
        return false;
    out = platform::bundleExecutable(bundlePath).value_or(out);
    return true;
}

}  // namespace NestoUtils::FileUtils

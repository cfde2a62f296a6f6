#include "NestoUtils/files/FileChanges.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "NestoUtils/files/FileContents.h"
#include "NestoUtils/files/FileFacts.h"
#include "NestoUtils/files/Paths.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/FileViewer.h"
#include "platform/HiddenItems.h"
#include "platform/PathWalk.h"
#include "platform/SystemTools.h"

namespace NestoUtils::FileUtils {
namespace {

// What a new folder is given. An id of -1 stays as the system sets it.
struct Permissions {
    uid_t owner = static_cast<uid_t>(-1);
    gid_t group = static_cast<gid_t>(-1);
    mode_t mode = 0775;
};

Permissions permissionsInheritedBy(const std::string& path, nesto::Logger* logger) {
    const auto ancestor = GetExistentParentDirectory(path);
    kFileUtilsLog.info(logger, " shouldSetPermission is true, parent folder found  =  %s ", ancestor.c_str());
    struct stat facts {};
    if (::lstat(ancestor.c_str(), &facts) != 0 || S_ISLNK(facts.st_mode))
        return {};
    kFileUtilsLog.info(logger, "shouldSetPermission is true,owner =%d,group =%d", static_cast<int>(facts.st_uid),
                       static_cast<int>(facts.st_gid));
    return {facts.st_uid, facts.st_gid};
}

bool applyTo(const std::string& path, const Permissions& permissions) {
    const auto folder = platform::FileDescriptor::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    return folder && ::fchmod(folder.get(), permissions.mode) == 0 &&
           ::fchown(folder.get(), permissions.owner, permissions.group) == 0;
}

bool makeFolders(const std::string& path, const std::optional<Permissions>& permissions) {
    std::filesystem::path folder;
    for (const auto& component : std::filesystem::path(path)) {
        folder /= component;
        const bool isNew = ::mkdir(folder.c_str(), ACCESSPERMS) == 0;
        if (isNew && permissions && !applyTo(folder, *permissions))
            return false;
    }
    return IsDirectory(path);
}

// Whether deleting `destination` would take away the source, or the file that a linked source leads to.
bool isSameItem(const std::string& source, const std::string& destination) {
    struct stat victim {};
    const auto isVictim = [&](auto examine) {
        struct stat facts {};
        return examine(source.c_str(), &facts) == 0 && facts.st_dev == victim.st_dev && facts.st_ino == victim.st_ino;
    };
    return ::lstat(destination.c_str(), &victim) == 0 && (isVictim(::lstat) || isVictim(::stat));
}

bool hasEntries(const std::string& folder) {
    const auto names = GetNamesAtPath(folder);
    return names && !names->empty();
}

bool isPresentFolder(const std::string& path, nesto::Logger* logger) {
    const bool present = IsDirectory(path);
    if (!present)
        kFileUtilsLog.warn(logger, "Directory to open not present at location '%s'", path.c_str());
    return present;
}

std::string textOf(int error) {
    return std::generic_category().message(error);
}

}  // namespace

bool CreateDirectoryAtPathEx(const std::string& path, nesto::Logger* logger, bool setPermissions) {
    if (makeFolders(path, setPermissions ? std::optional(permissionsInheritedBy(path, logger)) : std::nullopt))
        return true;
    kFileUtilsLog.error(logger, "Failed to create directory at path ex %s ", path.c_str());
    return false;
}

bool CreateDirectoryAtPath(const std::string& path, bool setPermissions, nesto::Logger* logger) {
    return CreateDirectoryAtPathEx(path, logger, setPermissions);
}

bool CreateFileWithContentAtPath(const std::string& path, std::string_view content, bool skipLinkCheck) {
    if (path.empty())
        return false;
    // The walk refuses a link above the file, unless the caller allows them: then they are resolved first.
    const auto place = platform::Place::reach(skipLinkCheck ? platform::placeOf(path) : path);
    return place && platform::replaceFile(*place, content);
}

bool CopyFileFromSourceToDestination(const std::string& source, const std::string& destination, bool overwrite,
                                     nesto::Logger* logger) {
    const bool replaces = overwrite && PathExists(source) && !IsDirectory(source) && !isSameItem(source, destination);
    if (replaces && !DeleteFileAtPath(destination)) {
        kFileUtilsLog.error(logger, "Unable to delete destination file '%s'.", destination.c_str());
        return false;
    }
    if (auto parent = destination; GetParentDirectory(parent))
        CreateDirectoryAtPathEx(parent, nullptr, false);
    if (platform::copyItem(source, destination))
        return true;
    kFileUtilsLog.error(logger, "Error Failed to copy src file '%s' to dst file '%s'.", source.c_str(),
                        destination.c_str());
    return false;
}

bool CopyFileToDirectory(const std::string& source, std::string folder, bool overwrite, nesto::Logger* logger) {
    return AppendPath(folder, GetFileNameFromPath(source).value_or("")) &&
           CopyFileFromSourceToDestination(source, folder, overwrite, logger);
}

bool utilCopySrcFolderToDstFolder(const std::string& source, const std::string& destination) {
    return IsDirectory(source) && platform::mergeFolder(source, destination);
}

bool RenamePathToPath(const std::string& from, const std::string& to, nesto::Logger* logger) {
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    const int error = errno;
    kFileUtilsLog.error(logger, "Failed to rename Error code (%d:%s) the directory from %s to %s.", error,
                        textOf(error).c_str(), from.c_str(), to.c_str());
    return false;
}

bool DeleteFileAtPath(const std::string& path) {
    if (struct stat facts{}; ::lstat(path.c_str(), &facts) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return std::remove(path.c_str()) == 0;
}

bool DeleteDirectoryAtPath(const std::string& path, bool recursive, nesto::Logger* logger, bool logSuccess,
                           bool checkSpecialPath) {
    if (path.empty())
        return false;
    if (checkSpecialPath && IsOSSpecialPath(path)) {
        kFileUtilsLog.warn(logger, "Directory to delete: %s is a special path, skipping.", path.c_str());
        return false;
    }
    if (!recursive && hasEntries(path))
        return false;
    if (const auto result = platform::removeItem(path); !result) {
        kFileUtilsLog.warn(logger, "Failed to remove file. Error: %s", textOf(result.code).c_str());
        return false;
    }
    if (logSuccess)
        kFileUtilsLog.info(logger, "Successfully deleted directory from path: %s. Recursive: %d", path.c_str(),
                           recursive);
    return true;
}

void DeleteFilesWithExtension(const std::string& folder, const std::string& extension, std::string_view keep,
                              nesto::Logger* logger) {
    for (const auto& path : GetFilePathsWithExtensionAtPath(folder, extension, true)) {
        if (keep.find(path) != std::string_view::npos)
            kFileUtilsLog.info(logger, "Excluding File from delete : %s", path.c_str());
        else if (DeleteFileAtPath(path))
            kFileUtilsLog.info(logger, "Deleted File : %s", path.c_str());
        else
            kFileUtilsLog.info(logger, "Failed to delete File : %s", path.c_str());
    }
}

bool SetMode(const std::string& path, mode_t mode) {
    return ::chmod(path.c_str(), mode) == 0;
}

bool SetWorkingDirectory(const std::string& path) {
    return ::chdir(path.c_str()) == 0;
}

bool FlushFileBuffers(const std::string&) {
    return true;
}

bool HideDirectoryAtPath(const std::string& path, nesto::Logger* logger) {
    return isPresentFolder(path, logger) && platform::setHidden(path, true);
}

bool UnHideDirectoryAtPath(const std::string& path, nesto::Logger* logger) {
    return isPresentFolder(path, logger) && platform::setHidden(path, false);
}

bool OpenDirectoryAtPath(const std::string& path, nesto::Logger* logger) {
    if (!isPresentFolder(path, logger))
        return false;
    platform::openInFileViewer(path);
    return true;
}

}  // namespace NestoUtils::FileUtils

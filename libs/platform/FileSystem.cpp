#include "platform/FileSystem.h"

#include <dirent.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <memory>
#include <vector>

#include <Poco/UTF8String.h>

#include "platform/FileDescriptor.h"
#include "platform/Root.h"

namespace platform {
namespace {

// A name in an open folder. Walking by descriptors keeps a folder that is swapped for a link meanwhile from
// leading the walk elsewhere.
struct Entry {
    int folder;
    const char* name;

    FileDescriptor open(int flags, mode_t mode = 0) const {
        return FileDescriptor(::openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC, mode));
    }
    FileDescriptor openFolder() const { return open(O_RDONLY | O_DIRECTORY); }

    bool isLocked() const {
        struct statx facts {};
        return ::statx(folder, name, AT_SYMLINK_NOFOLLOW, 0, &facts) == 0 &&
               (facts.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
    }
};

FileResult failure(const Entry& entry, int code = errno) {
    switch (code) {
    case EPERM:
        return {entry.isLocked() ? FileError::Locked : FileError::AccessDenied, code};
    case EACCES:
        return {FileError::AccessDenied, code};
    case EEXIST:
        return {FileError::Exists, code};
    case ENOENT:
        return {FileError::NotFound, code};
    default:
        return {FileError::Other, code};
    }
}

FileResult outcome(bool succeeded, const Entry& entry) {
    return succeeded ? FileResult() : failure(entry);
}

// A trailing "/" would make the system follow a link.
std::string itemPath(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::optional<std::vector<std::string>> namesIn(const FileDescriptor& folder) {
    auto own = Entry{folder.get(), "."}.openFolder();
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(own ? ::fdopendir(own.get()) : nullptr, ::closedir);
    if (!listing)
        return std::nullopt;
    own.release();

    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (const std::string_view name = entry->d_name; name != "." && name != "..")
            names.emplace_back(name);
    }
    return errno == 0 ? std::optional(std::move(names)) : std::nullopt;
}

// The set-id bits are dropped, since the copy belongs to whoever makes it.
bool copyAttributes(const struct stat& facts, const FileDescriptor& copy) {
    const std::array times{facts.st_atim, facts.st_mtim};
    return ::fchmod(copy.get(), facts.st_mode & ACCESSPERMS) == 0 && ::futimens(copy.get(), times.data()) == 0;
}

FileResult copyEntry(const Entry& source, const Entry& destination);

FileResult copyRegularFile(const Entry& source, const Entry& destination, const struct stat& facts) {
    const auto input = source.open(O_RDONLY | O_NONBLOCK);
    if (!input)
        return failure(source);
    auto output = destination.open(O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (!output)
        return failure(destination);
    const auto result = outcome(input.copyTo(output) && copyAttributes(facts, output) && output.close(), destination);
    if (!result)
        ::unlinkat(destination.folder, destination.name, 0);
    return result;
}

FileResult copyLink(const Entry& source, const Entry& destination) {
    std::array<char, PATH_MAX + 1> target{};
    if (::readlinkat(source.folder, source.name, target.data(), PATH_MAX) < 0)
        return failure(source);
    return outcome(::symlinkat(target.data(), destination.folder, destination.name) == 0, destination);
}

FileResult copyFolder(const Entry& source, const Entry& destination, const struct stat& facts) {
    const auto input = source.openFolder();
    const auto names = input ? namesIn(input) : std::nullopt;
    if (!names)
        return failure(source);
    if (::mkdirat(destination.folder, destination.name, S_IRWXU) != 0)
        return failure(destination);
    const auto output = destination.openFolder();
    if (!output)
        return failure(destination);

    for (const auto& name : *names) {
        if (const auto result = copyEntry({input.get(), name.c_str()}, {output.get(), name.c_str()}); !result)
            return result;
    }
    return outcome(copyAttributes(facts, output), destination);
}

FileResult copyEntry(const Entry& source, const Entry& destination) {
    struct stat facts {};
    if (::fstatat(source.folder, source.name, &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return failure(source);
    if (S_ISREG(facts.st_mode))
        return copyRegularFile(source, destination, facts);
    if (S_ISDIR(facts.st_mode))
        return copyFolder(source, destination, facts);
    if (S_ISLNK(facts.st_mode))
        return copyLink(source, destination);
    return failure(source, ENOTSUP);
}

FileResult removeEntry(const Entry& entry) {
    if (::unlinkat(entry.folder, entry.name, 0) == 0)
        return {};
    if (errno != EISDIR)
        return failure(entry);
    if (::unlinkat(entry.folder, entry.name, AT_REMOVEDIR) == 0)
        return {};
    if (errno != ENOTEMPTY && errno != EEXIST)
        return failure(entry);

    const auto folder = entry.openFolder();
    const auto names = folder ? namesIn(folder) : std::nullopt;
    if (!names)
        return failure(entry);
    for (const auto& name : *names) {
        if (const auto result = removeEntry({folder.get(), name.c_str()}); !result)
            return result;
    }
    return outcome(::unlinkat(entry.folder, entry.name, AT_REMOVEDIR) == 0, entry);
}

bool wouldCopyIntoItself(const std::string& source, const std::string& destination) {
    namespace fs = std::filesystem;
    std::error_code error;
    return fs::is_directory(fs::symlink_status(source, error)) &&
           isWithin(fs::canonical(fs::absolute(destination, error).parent_path(), error).native(),
                    fs::canonical(source, error).native());
}

bool exists(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

// The kernel resolves the whole path in one step, where realpath asks for each component.
std::optional<std::string> resolved(const std::string& path) {
    const auto item = FileDescriptor::open(path, O_PATH);
    if (!item)
        return std::nullopt;
    std::error_code error;
    const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(item.get()), error);
    return error ? std::filesystem::canonical(path, error) : target;
}

bool areDifferentRegularFiles(const std::string& first, const std::string& second) {
    struct stat one {};
    struct stat other {};
    return ::stat(first.c_str(), &one) == 0 && ::lstat(second.c_str(), &other) == 0 && S_ISREG(one.st_mode) &&
           S_ISREG(other.st_mode) && one.st_ino != other.st_ino;
}

std::string spellingIn(const std::string& folder, const std::string& name) {
    if (exists(folder + name))
        return name;
    const auto opened = FileDescriptor::open(folder, O_RDONLY | O_DIRECTORY);
    auto names = namesIn(opened).value_or(std::vector<std::string>());
    std::erase_if(names, [&](const std::string& other) { return Poco::UTF8::icompare(other, name) != 0; });
    return names.empty() ? name : std::ranges::min(names);
}

}  // namespace

FileResult copyItem(const std::string& source, const std::string& destination) {
    const auto from = itemPath(source);
    const auto to = itemPath(destination);
    if (wouldCopyIntoItself(from, to))
        return {FileError::Other, EINVAL};
    return copyEntry({AT_FDCWD, from.c_str()}, {AT_FDCWD, to.c_str()});
}

FileResult removeItem(const std::string& path) {
    const auto item = itemPath(path);
    if (const auto name = std::filesystem::path(item).filename(); name == "." || name == "..")
        return {FileError::Other, EINVAL};
    return removeEntry({AT_FDCWD, item.c_str()});
}

std::string placeOf(const std::string& path) {
    const std::filesystem::path item = itemPath(path.starts_with('/') ? path : "./" + path);
    const auto parent = item.parent_path();
    if (parent.empty() || parent == item)
        return resolved(item).value_or(item);
    const auto folder = resolved(parent);
    return std::filesystem::path(folder ? *folder : placeOf(parent)) / item.filename();
}

std::string targetOf(const std::string& path) {
    const auto target = resolved(path);
    return target ? *target : placeOf(path);
}

bool overlaps(const std::string& source, const std::string& destination) {
    if (areDifferentRegularFiles(source, destination))
        return false;
    const auto from = placeOf(source);
    const auto to = placeOf(destination);
    return isWithin(source, destination) || isWithin(from, to) || isWithin(to, from) ||
           isWithin(resolved(source).value_or(""), to);
}

bool setModeWithoutFollowing(const std::string& path, mode_t mode) {
    return ::fchmodat(AT_FDCWD, itemPath(path).c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0;
}

bool clearFileFlags(const std::string& path) {
    // Only the superuser can lift these here, and few items carry them; what stays locked fails its next change.
    const auto item = itemPath(path);
    const Entry entry{AT_FDCWD, item.c_str()};
    if (entry.isLocked()) {
        const auto file = entry.open(O_RDONLY | O_NONBLOCK);
        if (int flags = 0; ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
            ::ioctl(file.get(), FS_IOC_SETFLAGS, &flags);
        }
    }
    return exists(item);
}

std::string resolveIgnoringCase(const std::string& folder, const std::string& relativePath) {
    std::string path = folder;
    for (const auto& component : std::filesystem::path(relativePath).relative_path()) {
        if (!path.ends_with('/'))
            path += '/';
        path += spellingIn(path, component);
    }
    return path;
}

}  // namespace platform

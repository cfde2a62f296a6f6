#include "platform/FileSystem.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <Poco/UTF8String.h>

#include "platform/FileDescriptor.h"
#include "platform/PathWalk.h"
#include "platform/Root.h"

namespace platform {
namespace {

// A trailing "/" would make the system follow a link.
std::string itemPath(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Reaches the path with the walk and acts there.
template <typename Act>
FileResult atPlace(const std::string& path, Act act) {
    const auto place = Place::reach(path);
    return place ? act(*place) : walkFailure(errno);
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
    const auto place = Place::reach(folder);
    auto names = (place ? namesIn(*place) : std::nullopt).value_or(std::vector<std::string>());
    std::erase_if(names, [&](const std::string& other) { return Poco::UTF8::icompare(other, name) != 0; });
    return names.empty() ? name : std::ranges::min(names);
}

}  // namespace

FileResult copyItem(const std::string& source, const std::string& destination, bool replace) {
    return atPlace(source, [&](const Place& from) {
        return atPlace(destination, [&](const Place& to) { return copyItem(from, to, replace); });
    });
}

FileResult removeItem(const std::string& path) {
    return atPlace(path, [](const Place& place) { return removeItem(place); });
}

FileResult makeFolders(const std::string& path, mode_t mode) {
    return makeFoldersBelow(trustedFolderFor(path), path, mode);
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

FileResult copyItem(const FileDescriptor& source, const std::string& destination, bool replace) {
    return atPlace(destination, [&](const Place& to) { return copyItem(source, to, replace); });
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
    return static_cast<bool>(atPlace(path, [&](const Place& place) { return setMode(place, mode); }));
}

bool clearFileFlags(const std::string& path) {
    const auto place = Place::reach(path);
    return place && clearFlags(*place);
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

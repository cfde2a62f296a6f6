#include "FileCalls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <Poco/String.h>

#include "platform/FileSystem.h"
#include "platform/Root.h"

namespace helper {
namespace {

namespace fs = std::filesystem;

void require(bool succeeded, const std::string& path, int error = errno) {
    if (!succeeded)
        throw std::system_error(error, std::generic_category(), path);
}

// The place that the path leads to, free of links but for its last component.
std::string confined(const std::string& path) {
    auto place = platform::placeOf(path);
    // What is left of these could not be resolved, and may lead anywhere once the folders before them are made.
    const auto isDots = [](const fs::path& name) { return name == "." || name == ".."; };
    if (!path.starts_with('/') || path.find('\0') != std::string::npos || place == platform::root() ||
        !platform::isWithin(place, platform::root()) || std::ranges::any_of(fs::path(place), isDots))
        throw std::runtime_error(path + ": not below the root");
    return place;
}

fs::file_status statusOf(const std::string& path) {
    return fs::symlink_status(confined(path));
}

struct UnlinkedItem {
    explicit UnlinkedItem(const std::string& path) : place(confined(path)) {
        const bool examined = ::lstat(place.c_str(), &facts) == 0;
        require(examined, place);
        if (S_ISLNK(facts.st_mode) || (S_ISREG(facts.st_mode) && facts.st_nlink > 1))
            throw std::runtime_error(place + ": is a link");
    }

    void setMode(mode_t mode) const {
        const bool changed = platform::setModeWithoutFollowing(place, mode);
        require(changed, place);
    }

    std::string place;
    struct stat facts {};
};

}  // namespace

bool exists(const std::string& path) {
    return fs::exists(statusOf(path));
}

bool isFile(const std::string& path) {
    return fs::is_regular_file(statusOf(path));
}

bool isFolder(const std::string& path) {
    return fs::is_directory(statusOf(path));
}

bool isLink(const std::string& path) {
    return fs::is_symlink(statusOf(path));
}

bool isEmptyFolder(const std::string& path) {
    return isFolder(path) && fs::is_empty(confined(path));
}

void copyItem(const std::string& source, const std::string& destination) {
    const auto from = confined(Poco::trim(source));
    const auto to = confined(Poco::trim(destination));
    auto result = platform::copyItem(from, to);
    if (result.error == platform::FileError::Exists && !platform::overlaps(from, to)) {
        result = platform::removeItem(to);
        if (result)
            result = platform::copyItem(from, to);
    }
    require(static_cast<bool>(result), to, result.code);
}

void deleteItem(const std::string& path) {
    const auto result = platform::removeItem(confined(Poco::trim(path)));
    require(result || result.error == platform::FileError::NotFound, path, result.code);
}

void renameItem(const std::string& source, const std::string& destination) {
    fs::rename(confined(source), confined(destination));
}

void createFolders(const std::string& path) {
    fs::create_directories(confined(path));
}

void addExecPermission(const std::string& path) {
    const UnlinkedItem item(path);
    item.setMode((item.facts.st_mode & ACCESSPERMS) | S_IXUSR | S_IXGRP | S_IXOTH);
}

void grantFullAccess(const std::string& path) {
    const UnlinkedItem item(path);
    platform::clearFileFlags(item.place);
    item.setMode(ACCESSPERMS);
}

// Started by an ordinary user, the helper is the superuser only of its own machine.
void takeOwnership(const std::string& path) {
    const UnlinkedItem item(path);
    const bool changed = ::lchown(item.place.c_str(), ::geteuid(), item.facts.st_gid) == 0;
    require(changed, item.place);
}

}  // namespace helper

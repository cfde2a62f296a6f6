#include "FileCalls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <system_error>

#include <Poco/String.h>

#include "platform/FileSystem.h"
#include "platform/PathWalk.h"
#include "platform/Root.h"

namespace helper {
namespace {

using platform::Place;

void require(bool succeeded, const std::string& path, int error = errno) {
    if (!succeeded)
        throw std::system_error(error, std::generic_category(), path);
}

void require(const platform::FileResult& result, const std::string& path) {
    require(static_cast<bool>(result), path, result.code);
}

void requireBelowRoot(const std::string& path) {
    const auto& root = platform::root();
    if (!path.starts_with('/') || path.find('\0') != std::string::npos || !platform::isWithin(path, root) ||
        platform::isWithin(root, path))
        throw std::runtime_error(path + ": not below the root");
}

// The folder that holds the item, reached from the root without a link on the way, and open: whatever is swapped
// for a link meanwhile, the act happens in the folder that was reached.
Place confined(const std::string& path) {
    requireBelowRoot(path);
    auto place = Place::reach(platform::root(), path);
    require(place.has_value(), path);
    return std::move(*place);
}

// What is there; nothing for an item that cannot be reached.
std::optional<struct stat> factsOf(const std::string& path) {
    return platform::factsOf(confined(path));
}

bool isOfKind(const std::string& path, mode_t kind) {
    const auto facts = factsOf(path);
    return facts && (facts->st_mode & S_IFMT) == kind;
}

struct UnlinkedItem {
    explicit UnlinkedItem(const std::string& path) : place(confined(path)) {
        const auto found = platform::factsOf(place);
        require(found.has_value(), path);
        facts = *found;
        if (S_ISLNK(facts.st_mode) || (S_ISREG(facts.st_mode) && facts.st_nlink > 1))
            throw std::runtime_error(path + ": is a link");
    }

    void setMode(mode_t mode) const { require(platform::setMode(place, mode), place.path()); }

    Place place;
    struct stat facts {};
};

}  // namespace

bool exists(const std::string& path) {
    return factsOf(path).has_value();
}

bool isFile(const std::string& path) {
    return isOfKind(path, S_IFREG);
}

bool isFolder(const std::string& path) {
    return isOfKind(path, S_IFDIR);
}

bool isLink(const std::string& path) {
    return isOfKind(path, S_IFLNK);
}

bool isEmptyFolder(const std::string& path) {
    const auto names = platform::namesIn(confined(path));
    return names && names->empty();
}

void copyItem(const std::string& source, const std::string& destination) {
    const auto trimmedSource = Poco::trim(source);
    const auto trimmedDestination = Poco::trim(destination);
    const auto from = confined(trimmedSource);
    const auto to = confined(trimmedDestination);
    auto result = platform::copyItem(from, to);
    if (result.error == platform::FileError::Exists && !platform::overlaps(trimmedSource, trimmedDestination))
        result = platform::copyItem(from, to, true);
    require(result, destination);
}

void deleteItem(const std::string& path) {
    const auto result = platform::removeItem(confined(Poco::trim(path)));
    require(result || result.error == platform::FileError::NotFound, path, result.code);
}

void renameItem(const std::string& source, const std::string& destination) {
    require(platform::renameItem(confined(source), confined(destination)), source);
}

void createFolders(const std::string& path) {
    requireBelowRoot(path);
    require(platform::makeFoldersBelow(platform::root(), path, ACCESSPERMS), path);
}

void addExecPermission(const std::string& path) {
    const UnlinkedItem item(path);
    item.setMode((item.facts.st_mode & ACCESSPERMS) | S_IXUSR | S_IXGRP | S_IXOTH);
}

void grantFullAccess(const std::string& path) {
    const UnlinkedItem item(path);
    platform::clearFlags(item.place);
    item.setMode(ACCESSPERMS);
}

// Started by an ordinary user, the helper is the superuser only of its own machine.
void takeOwnership(const std::string& path) {
    const UnlinkedItem item(path);
    require(platform::changeOwner(item.place, ::geteuid(), item.facts.st_gid, false), path);
}

}  // namespace helper

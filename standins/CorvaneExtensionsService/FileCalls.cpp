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

using platform::HeldFolder;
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

// A folder below the root, reached the same way and held for the acts on its entries.
HeldFolder heldFolder(const std::string& path) {
    requireBelowRoot(path);
    auto folder = HeldFolder::reach(platform::root(), path);
    require(folder.has_value(), path);
    return std::move(*folder);
}

// The destination of a copy of many files. Unless it is kept, it takes away the files that the copy placed, and the
// folders that it made for them.
class CopyDestination {
public:
    CopyDestination(const std::string& path, bool makesFolder, const std::vector<platform::FileToCopy>& files)
        : m_files(files) {
        if (!makesFolder) {
            m_folder = heldFolder(path);
            return;
        }
        requireBelowRoot(path);
        // The deepest folder on the way that exists; the destination itself must not.
        auto found = path;
        std::vector<std::string> missing;
        std::optional<HeldFolder> reached;
        while (!reached) {
            const auto end = found.find_last_of('/');
            missing.push_back(found.substr(end + 1));
            found = end == 0 ? "/" : found.substr(0, end);
            requireBelowRoot(found);
            reached = HeldFolder::reach(platform::root(), found);
            require(reached.has_value() || errno == ENOENT, found);
        }
        m_folder = std::move(reached);
        for (size_t index = missing.size(); index-- > 0;) {
            const auto& name = missing[index];
            auto made = m_folder->make(name, S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH);
            require(made.has_value(), m_folder->path() + '/' + name);
            m_made.push_back({std::move(*m_folder), name});
            m_folder = std::move(made);
        }
    }
    CopyDestination(const CopyDestination&) = delete;
    CopyDestination& operator=(const CopyDestination&) = delete;

    ~CopyDestination() {
        if (m_isKept)
            return;
        for (size_t index = 0; index < placed; ++index)
            ::unlinkat(m_folder->get(), m_files[index].name.c_str(), 0);
        for (size_t index = m_made.size(); index-- > 0;)
            ::unlinkat(m_made[index].parent.get(), m_made[index].name.c_str(), AT_REMOVEDIR);
    }

    const HeldFolder& folder() const { return *m_folder; }
    bool isMade() const { return !m_made.empty(); }
    void keep() { m_isKept = true; }

    size_t placed = 0;

private:
    // A folder that the copy made, by the folder around it.
    struct Made {
        HeldFolder parent;
        std::string name;
    };

    const std::vector<platform::FileToCopy>& m_files;
    std::vector<Made> m_made;  // from the outermost
    std::optional<HeldFolder> m_folder;
    bool m_isKept = false;
};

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

void copyFiles(const std::string& sourceFolder, const std::string& destinationFolder,
               const std::vector<platform::FileToCopy>& files, bool makesFolder) {
    for (const auto& file : files) {
        if (!platform::isPlainName(file.name))
            throw std::runtime_error(destinationFolder + ": " + file.name + " is not a plain name");
    }
    const auto source = heldFolder(sourceFolder);
    CopyDestination destination(destinationFolder, makesFolder, files);
    // Nobody sees the files of a folder that is still under its hidden name, so they take their names at once.
    const auto staging = destination.isMade() ? platform::Staging::Direct : platform::Staging::Unnamed;
    if (const auto result = platform::copyFiles(source, destination.folder(), files, staging, destination.placed);
        !result)
        require(result, destinationFolder + '/' + files[destination.placed].name);
    destination.keep();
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

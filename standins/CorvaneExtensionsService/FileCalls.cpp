#include "FileCalls.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <Poco/String.h>

#include "PlacedRecord.h"
#include "Places.h"
#include "platform/EntryActs.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/ItemIdentity.h"
#include "platform/MachineDescription.h"
#include "platform/PathWalk.h"
#include "platform/Root.h"
#include "platform/SideBySide.h"

namespace helper {
namespace {

using platform::FileDescriptor;
using platform::HeldFolder;
using platform::ItemIdentity;
using platform::Place;
using platform::entry_acts::openAt;

constexpr mode_t kMadeFolderMode = S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH;
// A thread that takes the files of a handed tree takes at least so many.
constexpr size_t kFilesPerThread = 16;

void require(bool succeeded, const std::string& path, int error) {
    if (!succeeded)
        throw std::system_error(error, std::generic_category(), path);
}

// The reason is read once the act that failed is done, not with the arguments, which may come first.
void require(bool succeeded, const std::string& path) {
    require(succeeded, path, errno);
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

// Whether the helper serves the account with its own rights alone: the superuser, and the helper's own user, who could
// do all of it without the helper.
bool isTrusted(const Peer& peer) {
    return peer.user.uid == 0 || peer.user.uid == ::geteuid();
}

// While one lives, the thread reaches and opens files with the account's rights, unless the account is trusted.
class AsPeer {
public:
    explicit AsPeer(const Peer& peer) {
        if (!isTrusted(peer))
            m_scope.emplace(peer.user);
    }

private:
    std::optional<platform::ScopedFileUser> m_scope;
};

void requirePlace(const std::string& path, const Places& places = Places()) {
    if (!places.holds(path))
        throw std::runtime_error(path + ": lies in none of the helper's places");
}

ItemIdentity identityOf(int folder, const std::string& name, const std::string& path) {
    const auto identity = platform::identityOf(folder, name.c_str());
    require(identity.has_value(), path);
    return *identity;
}

// A look at the folder from inside it, with the account's rights: one that the account may not search keeps the helper
// out too, although the helper reached it.
void requireSearchable(const Peer& peer, int folder, const std::string& path) {
    const AsPeer asPeer(peer);
    struct stat facts {};
    require(::fstatat(folder, ".", &facts, 0) == 0, path);
}

// An item reached with the account's rights, and what is there.
struct Item {
    Place place;
    std::optional<struct stat> facts;  // none where nothing is
};

Item reach(const Peer& peer, const std::string& path) {
    const AsPeer asPeer(peer);
    auto place = confined(path);
    const auto facts = platform::factsOf(place);
    require(facts.has_value() || errno == ENOENT, path);
    return {std::move(place), facts};
}

// A folder below the root, reached with the account's rights and held for the acts on its entries.
HeldFolder heldFolder(const Peer& peer, const std::string& path) {
    requireBelowRoot(path);
    const AsPeer asPeer(peer);
    auto folder = HeldFolder::reach(platform::root(), path);
    require(folder.has_value(), path);
    return std::move(*folder);
}

// What the helper places is never open to others' writes, nor runs with another's rights.
mode_t safeMode(mode_t mode) {
    return mode & ACCESSPERMS & ~S_IWOTH;
}

// Removes what a failed copy left under a name of its own, with all that it holds.
void removeDraft(int folder, const std::string& name) {
    if (::unlinkat(folder, name.c_str(), 0) == 0 || errno != EISDIR)
        return;
    const auto opened = openAt(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
    if (const auto entries = opened ? platform::listFolder(opened) : std::nullopt) {
        for (const auto& entry : *entries)
            removeDraft(opened.get(), entry.name);
    }
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

// An item to copy for an account, opened with its rights and checked on that descriptor, or the link that stands there.
struct Source {
    FileDescriptor item;
    struct stat facts {};
    std::optional<std::string> linkTarget;
};

Source openSource(const Peer& peer, int folder, const std::string& name, const std::string& path) {
    const AsPeer asPeer(peer);
    Source source;
    source.item = openAt(folder, name.c_str(), O_RDONLY | O_NONBLOCK);
    if (!source.item && errno == ELOOP) {
        source.linkTarget = platform::entry_acts::linkTarget(folder, name.c_str());
        require(source.linkTarget.has_value(), path);
        return source;
    }
    require(source.item && ::fstat(source.item.get(), &source.facts) == 0, path);
    // A second name may stand for a file that the account could not have named.
    require(!S_ISREG(source.facts.st_mode) || source.facts.st_nlink == 1, path, EMLINK);
    require(S_ISREG(source.facts.st_mode) || S_ISDIR(source.facts.st_mode), path, ENOTSUP);
    return source;
}

// What a copy for an account placed: each item's final path and identity, the outermost last.
using Placed = std::vector<std::pair<std::string, ItemIdentity>>;

// Copies the entry `name` of `from` to the new entry `to` of `into`, which will lie at `path`.
void copyEntry(const Peer& peer, int from, const std::string& name, int into, const std::string& to,
               const std::string& path, Placed& placed) {
    const auto source = openSource(peer, from, name, path);
    if (source.linkTarget) {
        require(::symlinkat(source.linkTarget->c_str(), into, to.c_str()) == 0, path);
    } else if (S_ISREG(source.facts.st_mode)) {
        auto copy = openAt(into, to.c_str(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
        require(copy && source.item.copyTo(copy) &&
                    platform::entry_acts::setModeAndTimes(copy, safeMode(source.facts.st_mode), source.facts) &&
                    copy.close(),
                path);
    } else {
        require(::mkdirat(into, to.c_str(), S_IRWXU) == 0, path);
        const auto folder = openAt(into, to.c_str(), O_RDONLY | O_DIRECTORY);
        const auto entries = platform::listFolder(source.item);
        require(folder && entries.has_value(), path);
        for (const auto& entry : *entries)
            copyEntry(peer, source.item.get(), entry.name, folder.get(), entry.name, path + '/' + entry.name, placed);
        require(platform::entry_acts::setModeAndTimes(folder, safeMode(source.facts.st_mode), source.facts), path);
    }
    placed.emplace_back(path, identityOf(into, to, path));
}

// Whether the regular file `name` of `folder` holds what the account's source holds, with the mode that the copy would
// give it.
bool isSameAsSource(const Peer& peer, int sourceFolder, const std::string& sourceName, int folder,
                    const std::string& name, const std::string& path) {
    const auto source = openSource(peer, sourceFolder, sourceName, path);
    const auto existing = openAt(folder, name.c_str(), O_RDONLY | O_NONBLOCK);
    struct stat facts {};
    if (source.linkTarget || !S_ISREG(source.facts.st_mode) || !existing || ::fstat(existing.get(), &facts) != 0 ||
        !S_ISREG(facts.st_mode) || facts.st_size != source.facts.st_size ||
        (facts.st_mode & ALLPERMS) != safeMode(source.facts.st_mode))
        return false;
    const auto theirs = existing.readToEnd();
    const auto ours = source.item.readToEnd();
    return theirs && ours && *theirs == *ours;
}

// Where an item stands at a copy's destination for an account: the account's own file or link, or a shared list, which
// the copy replaces and gives back here, or what the helper placed for another account's same extension with the very
// content of the copy, which is counted as placed for this account and needs no copy. Anything else is refused.
std::optional<ItemIdentity> takeOver(const Peer& peer, PlacedRecord& record, int sourceFolder,
                                     const std::string& sourceName, int folder, const std::string& name,
                                     const std::string& path, bool& isAdopted) {
    struct stat facts {};
    require(::fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0, path);
    const auto existing = identityOf(folder, name, path);
    isAdopted = false;
    if (!S_ISDIR(facts.st_mode) && record.isPlaced(path, existing))
        return existing;
    if (!peer.extension.empty() && record.isPlacedForOthers(peer.extension, path, existing) &&
        isSameAsSource(peer, sourceFolder, sourceName, folder, name, path)) {
        record.notePlaced(peer.extension, path, existing);
        isAdopted = true;
        return std::nullopt;
    }
    // A copy of hers takes the place of a shared list, whoever wrote it.
    if (S_ISREG(facts.st_mode) && facts.st_nlink == 1 && Places().isSharedList(path))
        return existing;
    throw std::system_error(EEXIST, std::generic_category(), path + ": was not placed for this account");
}

// Copies the item for an account into a draft beside the destination, and then puts it in place, over the account's own
// item there if `replaced`. The draft is recorded before it takes its name, so that a killed helper leaves nothing that
// the account could not take away.
void placeCopy(const Peer& peer, PlacedRecord& record, int sourceFolder, const std::string& sourceName, int folder,
               const std::string& name, const std::string& path, const std::optional<ItemIdentity>& replaced) {
    const auto draft = platform::draftName();
    const auto draftPath = path.substr(0, path.rfind('/') + 1) + draft;
    Placed placed;
    try {
        copyEntry(peer, sourceFolder, sourceName, folder, draft, draftPath, placed);
        // What the hosts read for all, and root writes again, is a plain file.
        struct stat facts {};
        if (Places().isSharedList(path))
            require(::fstatat(folder, draft.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(facts.st_mode), path,
                    EINVAL);
    } catch (...) {
        removeDraft(folder, draft);
        throw;
    }
    for (const auto& [itemPath, identity] : placed)
        record.notePlaced(peer.extension, itemPath, identity);
    record.checkpoint();
    const auto& item = placed.back().second;
    if (replaced) {
        const bool isExchanged = ::renameat2(folder, draft.c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0 ||
                                 (errno == EINVAL && ::renameat(folder, draft.c_str(), folder, name.c_str()) == 0);
        const int reason = errno;
        removeDraft(folder, draft);
        require(isExchanged, path, reason);
        record.noteReplaced(path, *replaced, item);
    } else if (!platform::entry_acts::renameWithoutReplacing(folder, draft.c_str(), folder, name.c_str())) {
        const int reason = errno;
        removeDraft(folder, draft);
        require(false, path, reason);
    }
    record.noteMoved(draftPath, path);
    record.notePlaced(peer.extension, path, item);
}

// What is taken back after a failure loses its rows where it can; a row that cannot go names an item that is gone,
// which nothing matches.
void forgetIfItCan(PlacedRecord& record, const std::string& path) noexcept {
    try {
        record.forget(path);
    } catch (const std::exception&) {
    }
}

// The folder at a path, reached with the account's rights, and with the folders missing on its way made for the
// account when it asks. Unless it is kept, it takes away the folders that it made.
class FolderWay {
public:
    enum class Need { Existing, New, Either };

    FolderWay(const Peer& peer, PlacedRecord* record, const std::string& path, Need need) : m_record(record) {
        requireBelowRoot(path);
        // The deepest folder on the way that exists, which the account must be able to search.
        auto found = path;
        std::vector<std::string> missing;
        {
            const AsPeer asPeer(peer);
            while (!m_folder) {
                m_folder = HeldFolder::reach(platform::root(), found);
                if (m_folder)
                    break;
                require(errno == ENOENT && need != Need::Existing, found);
                const auto end = found.find_last_of('/');
                missing.push_back(found.substr(end + 1));
                found = end == 0 ? "/" : found.substr(0, end);
                requireBelowRoot(found);
            }
            struct stat facts {};
            require(isTrusted(peer) || ::fstatat(m_folder->get(), ".", &facts, 0) == 0, found);
        }
        require(need != Need::New || !missing.empty(), path, EEXIST);
        const std::optional<Places> places = record ? std::optional<Places>(std::in_place) : std::nullopt;
        for (size_t index = missing.size(); index-- > 0;) {
            const auto& name = missing[index];
            const auto made = m_folder->path() + '/' + name;
            if (places)
                requirePlace(made, *places);
            auto folder = m_folder->make(name, kMadeFolderMode);
            require(folder.has_value(), made);
            if (record)
                record->notePlaced(peer.extension, made, identityOf(folder->get(), "", made));
            m_made.push_back({std::move(*m_folder), name});
            m_folder = std::move(folder);
        }
    }
    FolderWay(const FolderWay&) = delete;
    FolderWay& operator=(const FolderWay&) = delete;

    ~FolderWay() { takeBack(); }

    const HeldFolder& folder() const { return *m_folder; }
    bool isMade() const { return !m_made.empty(); }
    void keep() { m_isKept = true; }

    // Unless it was kept: the folders that it made go, and so do their rows.
    void takeBack() {
        if (m_isKept)
            return;
        for (size_t index = m_made.size(); index-- > 0;) {
            const auto& made = m_made[index];
            if (::unlinkat(made.parent.get(), made.name.c_str(), AT_REMOVEDIR) == 0 && m_record)
                forgetIfItCan(*m_record, made.parent.path() + '/' + made.name);
        }
        m_made.clear();
    }

private:
    // A folder that it made, by the folder around it.
    struct Made {
        HeldFolder parent;
        std::string name;
    };

    PlacedRecord* m_record;
    std::vector<Made> m_made;  // from the outermost
    std::optional<HeldFolder> m_folder;
    bool m_isKept = false;
};

// The destination of a copy of many files. Unless it is kept, it takes away the files that the copy placed, and the
// folders that it made for them.
class CopyDestination {
public:
    CopyDestination(const Peer& peer, PlacedRecord* record, const std::string& path, bool makesFolder,
                    const std::vector<platform::FileToCopy>& files)
        : m_way(peer, record, path, makesFolder ? FolderWay::Need::New : FolderWay::Need::Existing),
          m_record(record),
          m_files(files) {}
    CopyDestination(const CopyDestination&) = delete;
    CopyDestination& operator=(const CopyDestination&) = delete;

    // What it takes back may have been recorded already, so that a kill would not leave it; its rows go with it.
    ~CopyDestination() {
        if (m_isKept)
            return;
        const auto forget = [&](const std::string& name) {
            if (m_record)
                forgetIfItCan(*m_record, folder().path() + '/' + name);
        };
        for (size_t index = 0; index < placed; ++index) {
            const auto& name = m_files[index].name;
            if (!m_adopted.contains(index) && ::unlinkat(folder().get(), name.c_str(), 0) == 0)
                forget(name);
        }
        for (const auto& name : m_notNamed)
            forget(name);
        m_way.takeBack();
        try {
            if (m_record)
                m_record->checkpoint();
        } catch (const std::exception&) {
            // The rows name items that are gone, which nothing matches.
        }
    }

    const HeldFolder& folder() const { return m_way.folder(); }
    bool isMade() const { return m_way.isMade(); }
    // A file that stood there already, which a failure leaves.
    void adopt(size_t index) { m_adopted.insert(index); }
    // Files that were recorded before they took their names, and then got none.
    void notNamed(std::span<const platform::FileToCopy> files) {
        for (const auto& file : files)
            m_notNamed.push_back(file.name);
    }
    void keep() {
        m_way.keep();
        m_isKept = true;
    }

    size_t placed = 0;

private:
    FolderWay m_way;
    PlacedRecord* m_record;
    const std::vector<platform::FileToCopy>& m_files;
    std::set<size_t> m_adopted;
    std::vector<std::string> m_notNamed;
    bool m_isKept = false;
};

// The item at a path as the account reaches it, which must be there and be what the helper placed for the account.
struct PlacedItem {
    PlacedItem(const Peer& peer, PlacedRecord& record, const std::string& path) : item(reach(peer, path)), identity{} {
        require(item.facts.has_value(), path);
        identity = identityOf(item.place.folder(), item.place.name(), path);
        if (!record.isPlaced(path, identity))
            throw std::runtime_error(path + ": was not placed for this account");
    }

    Item item;
    ItemIdentity identity;
};

// Takes away what the helper placed for the account at the entry `name` of `folder`: a file or link, unless another
// account still uses it; a folder once all in it that was placed for the account is gone and nothing else is left.
void takeAway(PlacedRecord& record, int folder, const std::string& name, const std::string& path,
              const struct stat& facts, const ItemIdentity& identity) {
    if (record.isUsedByOthers(path, identity))
        return;
    if (!S_ISDIR(facts.st_mode)) {
        require(::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT, path);
        // A second name of a file that another account uses is the account's own; the item stays under the other.
        if (facts.st_nlink > 1)
            record.forgetItem(identity);
        else
            record.forget(path);
        return;
    }
    const auto opened = openAt(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
    const auto entries = opened ? platform::listFolder(opened) : std::nullopt;
    require(entries.has_value(), path);
    for (const auto& entry : *entries) {
        const auto entryPath = path + '/' + entry.name;
        struct stat entryFacts {};
        const auto entryIdentity = platform::identityOf(opened.get(), entry.name.c_str());
        if (entryIdentity && ::fstatat(opened.get(), entry.name.c_str(), &entryFacts, AT_SYMLINK_NOFOLLOW) == 0 &&
            record.isPlaced(entryPath, *entryIdentity))
            takeAway(record, opened.get(), entry.name, entryPath, entryFacts, *entryIdentity);
    }
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0)
        record.forget(path);
    else
        require(errno == ENOTEMPTY || errno == EEXIST, path);
}

// The item of an account's mode or owner call, which the helper placed for it, opened once: the change goes through
// that descriptor.
struct ItemToChange {
    ItemToChange(const Peer& peer, const std::string& path) {
        const auto item = reach(peer, path);
        require(item.facts.has_value(), path);
        {
            const AsPeer asPeer(peer);
            opened = openAt(item.place.folder(), item.place.name().c_str(), O_PATH);
        }
        require(opened && ::fstat(opened.get(), &facts) == 0, path);
        if (S_ISLNK(facts.st_mode) || (S_ISREG(facts.st_mode) && facts.st_nlink > 1))
            throw std::runtime_error(path + ": is a link");
        if (!isTrusted(peer)) {
            PlacedRecord record(peer.user.uid);
            if (!record.isPlaced(path, identityOf(opened.get(), "", path)))
                throw std::runtime_error(path + ": was not placed for this account");
        }
    }

    void setMode(mode_t mode, const std::string& path) const { require(opened.setMode(mode), path); }

    FileDescriptor opened;
    struct stat facts {};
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

void copyItemForAccount(const Peer& peer, const std::string& source, const std::string& destination) {
    requirePlace(destination);
    if (platform::isWithin(destination, source))
        throw std::runtime_error(destination + ": lies in what it would be a copy of");
    const auto from = reach(peer, source);
    require(from.facts.has_value(), source);
    const auto to = reach(peer, destination);
    requireSearchable(peer, to.place.folder(), destination);
    PlacedRecord record(peer.user.uid);
    std::optional<ItemIdentity> replaced;
    if (to.facts) {
        bool isAdopted = false;
        replaced = takeOver(peer, record, from.place.folder(), from.place.name(), to.place.folder(), to.place.name(),
                            destination, isAdopted);
        if (isAdopted) {
            record.commit();
            return;
        }
    }
    placeCopy(peer, record, from.place.folder(), from.place.name(), to.place.folder(), to.place.name(), destination,
              replaced);
    record.commit();
}

// What a killed helper leaves behind is recorded, so that the account's rollback may take it away: the folders that the
// copy made, and each file before it takes its name.
void copyFilesForAccount(const Peer& peer, const std::string& sourceFolder, const std::string& destinationFolder,
                         const std::vector<platform::FileToCopy>& files, bool makesFolder) {
    const auto source = heldFolder(peer, sourceFolder);
    PlacedRecord record(peer.user.uid);
    CopyDestination destination(peer, &record, destinationFolder, makesFolder, files);
    const auto prefix = destination.folder().path() + '/';
    record.prepareRowsBelow(destination.folder().path());
    const Places places;
    for (const auto& file : files)
        requirePlace(prefix + file.name, places);
    // What stands there already is the account's own to replace, or another's to share.
    std::set<std::string> existing;
    if (!destination.isMade()) {
        const auto names = destination.folder().names();
        require(names.has_value(), destinationFolder);
        existing.insert(names->begin(), names->end());
    }

    std::optional<std::string> recordFailure;
    const platform::OnBehalf onBehalf{
        peer.user,
        [&](std::span<const platform::FileToCopy> written, std::span<const ItemIdentity> identities) {
            try {
                for (size_t index = 0; index < written.size(); ++index)
                    record.notePlaced(peer.extension, prefix + written[index].name, identities[index]);
                record.checkpoint();
                return true;
            } catch (const std::exception& failure) {
                recordFailure = failure.what();
                errno = EIO;
                return false;
            }
        },
        [&](std::span<const platform::FileToCopy> unnamed) { destination.notNamed(unnamed); }};
    const std::span all(files);
    while (destination.placed < files.size()) {
        const auto& next = files[destination.placed];
        const auto path = prefix + next.name;
        if (existing.contains(next.name)) {
            bool isAdopted = false;
            const auto replaced =
                takeOver(peer, record, source.get(), next.name, destination.folder().get(), next.name, path, isAdopted);
            if (isAdopted)
                destination.adopt(destination.placed);
            else
                placeCopy(peer, record, source.get(), next.name, destination.folder().get(), next.name, path, replaced);
            ++destination.placed;
            continue;
        }
        size_t count = 1;
        while (destination.placed + count < files.size() && !existing.contains(files[destination.placed + count].name))
            ++count;
        // What was placed before a failure, thrown or not, is taken back with the rest.
        size_t placed = 0;
        platform::FileResult result;
        try {
            result = platform::copyFiles(source, destination.folder(), all.subspan(destination.placed, count),
                                         platform::Staging::Unnamed, placed, &onBehalf);
        } catch (...) {
            destination.placed += placed;
            throw;
        }
        destination.placed += placed;
        if (recordFailure)
            throw std::runtime_error(*recordFailure);
        if (!result)
            require(result, prefix + files[destination.placed].name);
    }
    record.commit();
    destination.keep();
}

// Whether each folder on the way to the item that her rights cannot search is the helper's own, closed to others'
// writes, and recorded as placed for her: a handed tree that a kill left under its stage name, which the helper closed
// while it took it in.
bool liesInFoldersPlacedForHer(const Peer& peer, PlacedRecord& record, const std::string& path) {
    for (auto end = path.find('/', platform::root().size() + 1); end != std::string::npos;
         end = path.find('/', end + 1)) {
        const auto folderPath = path.substr(0, end);
        const auto folder = HeldFolder::reach(platform::root(), folderPath);
        if (!folder)
            return false;
        {
            const AsPeer asPeer(peer);
            struct stat inside {};
            if (::fstatat(folder->get(), ".", &inside, 0) == 0)
                continue;
        }
        struct stat facts {};
        const auto identity = platform::identityOf(folder->get(), "");
        if (::fstat(folder->get(), &facts) != 0 || facts.st_uid != ::geteuid() ||
            (facts.st_mode & (S_IWGRP | S_IWOTH)) != 0 || !identity || !record.isPlaced(folderPath, *identity))
            return false;
    }
    return true;
}

// Deleting what is not there succeeds without a look at the record. What lies in a folder that the helper placed for
// her and that her rights cannot search is reached with the helper's own, so that her repeat after a kill may take it.
void deleteForAccount(const Peer& peer, const std::string& path) {
    std::optional<Item> reached;
    try {
        reached.emplace(reach(peer, path));
    } catch (const std::system_error& failure) {
        if (failure.code() != std::errc::permission_denied)
            throw;
    }
    PlacedRecord record(peer.user.uid);
    if (!reached) {
        if (!liesInFoldersPlacedForHer(peer, record, path))
            throw std::system_error(EACCES, std::generic_category(), path);
        auto place = confined(path);
        const auto facts = platform::factsOf(place);
        require(facts.has_value() || errno == ENOENT, path);
        reached.emplace(Item{std::move(place), facts});
    }
    const auto& item = *reached;
    if (!item.facts)
        return;
    const auto identity = identityOf(item.place.folder(), item.place.name(), path);
    if (!record.isPlaced(path, identity))
        throw std::runtime_error(path + ": was not placed for this account");
    takeAway(record, item.place.folder(), item.place.name(), path, *item.facts, identity);
    record.commit();
}

void renameForAccount(const Peer& peer, const std::string& source, const std::string& destination) {
    const Places places;
    requirePlace(destination, places);
    PlacedRecord record(peer.user.uid);
    const PlacedItem from(peer, record, source);
    const auto to = reach(peer, destination);
    requireSearchable(peer, to.place.folder(), destination);
    std::optional<ItemIdentity> replaced;
    if (to.facts) {
        replaced = identityOf(to.place.folder(), to.place.name(), destination);
        // A file of hers takes the place of a shared list, whoever wrote it.
        const bool isListRewritten = places.isSharedList(destination) && S_ISREG(to.facts->st_mode) &&
                                     S_ISREG(from.item.facts->st_mode) && to.facts->st_nlink == 1;
        if (!isListRewritten && !record.isPlaced(destination, *replaced))
            throw std::runtime_error(destination + ": was not placed for this account");
    }
    const auto& fromPlace = from.item.place;
    const auto& toPlace = to.place;
    // What another account still uses keeps its name for it: the account gets a second name of its own.
    if (!S_ISDIR(from.item.facts->st_mode) && record.isUsedByOthers(source, from.identity)) {
        const auto draft = platform::draftName();
        require(::linkat(fromPlace.folder(), fromPlace.name().c_str(), toPlace.folder(), draft.c_str(), 0) == 0,
                destination);
        const bool isNamed =
            replaced ? ::renameat(toPlace.folder(), draft.c_str(), toPlace.folder(), toPlace.name().c_str()) == 0
                     : platform::entry_acts::renameWithoutReplacing(toPlace.folder(), draft.c_str(), toPlace.folder(),
                                                                    toPlace.name().c_str());
        const int reason = errno;
        ::unlinkat(toPlace.folder(), draft.c_str(), 0);
        require(isNamed, destination, reason);
        if (replaced) {
            record.forget(destination);
            record.noteReplaced(destination, *replaced, from.identity);
        }
        record.noteLinked(source, destination);
    } else {
        require(platform::renameItem(fromPlace, toPlace), source);
        if (replaced) {
            record.forget(destination);
            record.noteReplaced(destination, *replaced, from.identity);
        }
        record.noteMoved(source, destination);
    }
    record.commit();
}

// A folder's path may end in "/", as the library's own file calls take it.
void createFoldersForAccount(const Peer& peer, std::string path) {
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    PlacedRecord record(peer.user.uid);
    FolderWay way(peer, &record, path, FolderWay::Need::Either);
    record.commit();
    way.keep();
}

// Plays a helper that someone stops at that point of a call, where the machine's description says so; only a signal
// from outside continues it.
void stopIfAsked(const std::string& point) {
    if (platform::MachineDescription().value("helper-stops-at") == point)
        ::raise(SIGSTOP);
}

// An item of a tree that an account hands over, as the account's own walk found it.
struct TreeItem {
    std::string path;  // below the top; empty for the top
    bool isFolder = true;
    size_t children = 0;  // what a folder must hold
    struct stat facts {};
    ItemIdentity identity;
};

// What statx tells of an entry, as the checks of a handed tree need it.
struct Looked {
    struct stat facts {};
    ItemIdentity identity;
    std::uint64_t mount = 0;
};

std::optional<Looked> lookAt(int folder, const char* name) {
    struct statx found {};
    const int flags = AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0);
    constexpr unsigned kWanted = STATX_BASIC_STATS | STATX_MNT_ID;
    if (::statx(folder, name, flags, kWanted | STATX_BTIME, &found) != 0 || (found.stx_mask & kWanted) != kWanted)
        return std::nullopt;
    Looked looked;
    looked.facts.st_mode = found.stx_mode;
    looked.facts.st_uid = found.stx_uid;
    looked.facts.st_gid = found.stx_gid;
    looked.facts.st_nlink = found.stx_nlink;
    looked.identity = {makedev(found.stx_dev_major, found.stx_dev_minor), found.stx_ino};
    if ((found.stx_mask & STATX_BTIME) != 0)
        looked.identity.born = found.stx_btime.tv_sec * 1'000'000'000LL + found.stx_btime.tv_nsec;
    looked.mount = found.stx_mnt_id;
    return looked;
}

// The tree of a PlaceTree request for an account, from the walk that checks it with the account's rights to the rename
// that gives it its name. Until it is kept, it gives back what it took, puts the folder back where it was and drops
// the rows that it wrote.
class HandedTree {
public:
    HandedTree(const Peer& peer, const std::string& source, const std::string& destination, const std::string& stage,
               const TreeToPlace& tree)
        : m_peer(peer),
          m_source(heldFolder(peer, parentOf(source))),
          m_sourceName(source.substr(source.rfind('/') + 1)),
          m_parent(heldFolder(peer, parentOf(destination))),
          m_name(destination.substr(destination.rfind('/') + 1)),
          m_hidden(stage),
          m_destination(destination),
          m_hiddenPath(m_parent.path() + '/' + m_hidden),
          m_record(peer.user.uid),
          m_fileMode(tree.fileMode) {
        requireSearchable(peer, m_parent.get(), destination);
        const Places places;
        requirePlace(destination, places);
        if (platform::isWithin(destination, source))
            throw std::runtime_error(destination + ": lies in the tree that would become it");
        requirePlace(m_hiddenPath, places);
        require(platform::isPlainName(m_sourceName) && platform::isPlainName(m_name) && platform::isPlainName(m_hidden),
                destination, EINVAL);
        index(tree, places);
    }
    HandedTree(const HandedTree&) = delete;
    HandedTree& operator=(const HandedTree&) = delete;

    ~HandedTree() {
        if (!m_isKept)
            undo();
    }

    // The walk with the account's rights: every item must be as the request says, and is recorded at both its paths.
    // Nothing may stand at either, whose rows a failure would take away with those of the tree.
    void check() {
        for (const auto* name : {&m_name, &m_hidden}) {
            struct stat facts {};
            require(::fstatat(m_parent.get(), name->c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT,
                    m_parent.path() + '/' + *name, EEXIST);
        }
        {
            const platform::ScopedFileUser asUser(m_peer.user);
            m_top = openAt(m_source.get(), m_sourceName.c_str(), O_RDONLY | O_DIRECTORY);
            require(static_cast<bool>(m_top), m_sourceName);
            const auto top = lookAt(m_top.get(), "");
            require(top.has_value(), m_sourceName);
            m_mount = top->mount;
            require(m_mount == platform::mountOf(m_parent.get()), m_destination, EXDEV);
            note(0, *top, m_sourceName);
            checkFolder(0, m_top);
        }
        require(platform::mayTakeNamesAway(m_source, m_peer.user), m_sourceName, EACCES);
        for (const auto* top : {&m_hiddenPath, &m_destination}) {
            m_record.prepareRowsBelow(*top);
            for (const auto& item : m_items)
                m_record.noteNew(m_peer.extension, item.path.empty() ? *top : *top + '/' + item.path, item.identity);
        }
        m_record.checkpoint();
        m_isRecorded = true;
    }

    // Into the destination's folder under the hidden name, where the account can no longer take it away; then each
    // item becomes the helper's, from the top down, so that no folder is the account's to change once it was listed.
    // The folder is the helper's and closed to all others before it comes into the helper's place, so that nothing
    // that the account may still reach or change there ever bears a name of the account's choosing.
    void take() {
        takeItself(0, m_top);
        require(
            ::renameat2(m_source.get(), m_sourceName.c_str(), m_parent.get(), m_hidden.c_str(), RENAME_NOREPLACE) == 0,
            m_hiddenPath);
        m_isMoved = true;
        // The account may have put another folder under the name meanwhile.
        require(platform::identityOf(m_parent.get(), m_hidden.c_str()) == m_items[0].identity, m_hiddenPath, ESTALE);
        stopIfAsked("staged PlaceTree");
        takeFolder(0, m_top);
    }

    // The tree takes its own name.
    void keep() {
        require(::fchmod(m_top.get(), kMadeFolderMode) == 0, m_hiddenPath);
        require(::renameat2(m_parent.get(), m_hidden.c_str(), m_parent.get(), m_name.c_str(), RENAME_NOREPLACE) == 0,
                m_destination);
        m_isKept = true;
        m_record.forgetBelow(m_hiddenPath);
        m_record.commit();
    }

private:
    void index(const TreeToPlace& tree, const Places& places) {
        m_items.reserve(1 + tree.folders.size() + tree.files.size());
        m_items.push_back({});
        m_indexOf.reserve(tree.folders.size() + tree.files.size());
        const auto add = [&](const std::string& path, bool isFolder) {
            const auto slash = path.rfind('/');
            const auto parent =
                slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
            const auto folder = parent.empty() ? std::optional<size_t>(0) : indexOf(parent);
            if (!platform::isPlainName(std::string_view(path).substr(slash + 1)) || !folder ||
                !m_items[*folder].isFolder || m_indexOf.contains(path))
                throw std::runtime_error(m_destination + ": the tree names " + path + " out of its order or twice");
            requirePlace(m_destination + '/' + path, places);
            ++m_items[*folder].children;
            m_items.push_back({path, isFolder});
            m_indexOf.emplace(m_items.back().path, m_items.size() - 1);
        };
        for (const auto& folder : tree.folders)
            add(folder, true);
        for (const auto& file : tree.files)
            add(file, false);
    }

    std::optional<size_t> indexOf(std::string_view path) const {
        const auto found = m_indexOf.find(path);
        return found == m_indexOf.end() ? std::nullopt : std::optional(found->second);
    }

    std::string entryPath(size_t folder, const std::string& name) const {
        return m_items[folder].path.empty() ? name : m_items[folder].path + '/' + name;
    }

    // What the account's walk found of an item, which must be the account's own, of its kind, on the tree's mount; a
    // file has one name and the tree's mode already, so that it gets no wider one than its own.
    void note(size_t index, const Looked& looked, const std::string& path) {
        auto& item = m_items[index];
        item.facts = looked.facts;
        item.identity = looked.identity;
        const auto kind = item.facts.st_mode & S_IFMT;
        require(kind == (item.isFolder ? S_IFDIR : S_IFREG) && item.facts.st_uid == m_peer.user.uid &&
                    (item.isFolder || (item.facts.st_nlink == 1 && (item.facts.st_mode & ALLPERMS) == m_fileMode)),
                path, EPERM);
        require(looked.mount == m_mount, path, EXDEV);
    }

    // The entries of the folder, each one that the tree names at that place, and all that it names there.
    std::vector<size_t> entriesOf(size_t folder, const FileDescriptor& opened) const {
        const auto path = m_destination + '/' + m_items[folder].path;
        const auto entries = platform::listFolder(opened);
        require(entries.has_value(), path);
        require(entries->size() == m_items[folder].children, path, ENOTEMPTY);
        std::vector<size_t> found;
        found.reserve(entries->size());
        for (const auto& entry : *entries) {
            const auto item = indexOf(entryPath(folder, entry.name));
            require(item.has_value(), path + '/' + entry.name, ENOTEMPTY);
            found.push_back(*item);
        }
        return found;
    }

    std::string nameOf(size_t item) const {
        const auto& path = m_items[item].path;
        return path.substr(path.rfind('/') + 1);
    }

    void checkFolder(size_t folder, const FileDescriptor& opened) {
        for (const auto item : entriesOf(folder, opened)) {
            const auto name = nameOf(item);
            const auto path = m_destination + '/' + m_items[item].path;
            if (!m_items[item].isFolder) {
                const auto found = lookAt(opened.get(), name.c_str());
                require(found.has_value(), path);
                note(item, *found, path);
                continue;
            }
            const auto inner = openAt(opened.get(), name.c_str(), O_RDONLY | O_DIRECTORY);
            const auto found = inner ? lookAt(inner.get(), "") : std::nullopt;
            require(found.has_value(), path);
            note(item, *found, path);
            checkFolder(item, inner);
        }
    }

    // The folder becomes the helper's, closed to all others until it is whole.
    void takeItself(size_t folder, const FileDescriptor& opened) {
        require(::fchown(opened.get(), ::geteuid(), ::getegid()) == 0 && ::fchmod(opened.get(), S_IRWXU) == 0,
                m_hiddenPath + '/' + m_items[folder].path);
        m_taken.push_back(folder);
    }

    // A folder is the helper's before its entries are listed again; its files are taken on a few threads, and it is
    // opened to others once all in it is the helper's. After a kill the helper may still take away all that is
    // recorded below the hidden name, for the account.
    void takeFolder(size_t folder, const FileDescriptor& opened) {
        const auto path = m_hiddenPath + '/' + m_items[folder].path;
        if (folder != 0)
            takeItself(folder, opened);
        require(::lseek(opened.get(), 0, SEEK_SET) == 0, path);
        const auto entries = entriesOf(folder, opened);
        std::vector<size_t> files;
        for (const auto item : entries) {
            if (!m_items[item].isFolder)
                files.push_back(item);
        }
        std::vector<char> taken(files.size(), 0);
        platform::sideBySide(files.size(), kFilesPerThread, [&](size_t first, size_t end) {
            for (auto index = first; index < end; ++index) {
                const auto& item = m_items[files[index]];
                const auto file = openAt(opened.get(), nameOf(files[index]).c_str(), O_RDONLY | O_NONBLOCK);
                const auto found = file ? lookAt(file.get(), "") : std::nullopt;
                if (!found || found->identity != item.identity)
                    break;
                if (!platform::takeUsersFile(file.get(), item.facts, m_fileMode))
                    break;
                taken[index] = 1;
            }
        });
        for (size_t index = 0; index < files.size(); ++index) {
            if (taken[index] != 0)
                m_taken.push_back(files[index]);
        }
        if (const auto failed = std::ranges::find(taken, 0); failed != taken.end())
            require(false, m_hiddenPath + '/' + m_items[files[failed - taken.begin()]].path, EBUSY);
        for (const auto item : entries) {
            if (!m_items[item].isFolder)
                continue;
            const auto inner = openAt(opened.get(), nameOf(item).c_str(), O_RDONLY | O_DIRECTORY);
            require(inner && platform::identityOf(inner.get()) == m_items[item].identity,
                    m_hiddenPath + '/' + m_items[item].path, ESTALE);
            takeFolder(item, inner);
            require(::fchmod(inner.get(), kMadeFolderMode) == 0, m_hiddenPath + '/' + m_items[item].path);
        }
    }

    // The tree goes back to the account's folder before anything in it is the account's again, under a name of the
    // draft form where the account took its own meanwhile: its items never stay the account's in a place of the
    // helper's. What was taken then goes back from the innermost, each item by its path through folders that are still
    // the helper's. A tree that cannot go back (the account moved it on with the rows of its hidden name) loses all
    // that it holds, which may still be the account's, and stays the helper's, empty and closed, with its rows, so that
    // the account may still have it taken away.
    void undo() {
        if (m_isMoved && !isMovedBack()) {
            if (const auto entries =
                    ::lseek(m_top.get(), 0, SEEK_SET) == 0 ? platform::listFolder(m_top) : std::nullopt) {
                for (const auto& entry : *entries)
                    removeDraft(m_top.get(), entry.name);
            }
            return;
        }
        for (size_t index = m_taken.size(); index-- > 0;) {
            const auto& item = m_items[m_taken[index]];
            const auto opened =
                item.path.empty() ? FileDescriptor() : openAt(m_top.get(), item.path.c_str(), O_RDONLY | O_NONBLOCK);
            const int descriptor = item.path.empty() ? m_top.get() : opened.get();
            if (descriptor >= 0 && platform::identityOf(descriptor) == item.identity)
                platform::giveBack(descriptor, item.facts);
        }
        if (!m_isRecorded)
            return;
        try {
            m_record.forgetBelow(m_hiddenPath);
            m_record.forgetBelow(m_destination);
            m_record.commit();
        } catch (const std::exception&) {
            // The rows name items that are back with the account, which nothing matches at those paths.
        }
    }

    bool isMovedBack() const {
        const auto back = [&](const std::string& name) {
            return ::renameat2(m_parent.get(), m_hidden.c_str(), m_source.get(), name.c_str(), RENAME_NOREPLACE) == 0;
        };
        return back(m_sourceName) || back(platform::draftName());
    }

    static std::string parentOf(const std::string& path) {
        const auto slash = path.rfind('/');
        return slash == 0 ? "/" : path.substr(0, slash);
    }

    const Peer& m_peer;
    HeldFolder m_source;
    std::string m_sourceName;
    HeldFolder m_parent;
    std::string m_name;
    std::string m_hidden;
    std::string m_destination;
    std::string m_hiddenPath;
    PlacedRecord m_record;
    mode_t m_fileMode;
    // The top first, then the folders and the files in the request's order. Its room is taken once, since the index
    // holds views of the paths.
    std::vector<TreeItem> m_items;
    std::unordered_map<std::string_view, size_t> m_indexOf;
    FileDescriptor m_top;
    std::uint64_t m_mount = 0;
    std::vector<size_t> m_taken;  // in the order in which they were taken
    bool m_isRecorded = false;
    bool m_isMoved = false;
    bool m_isKept = false;
};

void placeTreeForAccount(const Peer& peer, const std::string& source, const std::string& destination,
                         const std::string& stage, const TreeToPlace& tree) {
    HandedTree handed(peer, source, destination, stage, tree);
    handed.check();
    handed.take();
    handed.keep();
}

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

void copyItem(const Peer& peer, const std::string& source, const std::string& destination) {
    const auto trimmedSource = Poco::trim(source);
    const auto trimmedDestination = Poco::trim(destination);
    if (!isTrusted(peer)) {
        copyItemForAccount(peer, trimmedSource, trimmedDestination);
        return;
    }
    const auto from = confined(trimmedSource);
    const auto to = confined(trimmedDestination);
    auto result = platform::copyItem(from, to);
    if (result.error == platform::FileError::Exists && !platform::overlaps(trimmedSource, trimmedDestination))
        result = platform::copyItem(from, to, true);
    require(result, destination);
}

void copyFiles(const Peer& peer, const std::string& sourceFolder, const std::string& destinationFolder,
               const std::vector<platform::FileToCopy>& files, bool makesFolder) {
    for (const auto& file : files) {
        if (!platform::isPlainName(file.name))
            throw std::runtime_error(destinationFolder + ": " + file.name + " is not a plain name");
    }
    if (!isTrusted(peer)) {
        copyFilesForAccount(peer, sourceFolder, destinationFolder, files, makesFolder);
        return;
    }
    const auto source = heldFolder(peer, sourceFolder);
    CopyDestination destination(peer, nullptr, destinationFolder, makesFolder, files);
    // Nobody sees the files of a folder that is still under its hidden name, so they take their names at once.
    const auto staging = destination.isMade() ? platform::Staging::Direct : platform::Staging::Unnamed;
    if (const auto result = platform::copyFiles(source, destination.folder(), files, staging, destination.placed);
        !result)
        require(result, destinationFolder + '/' + files[destination.placed].name);
    destination.keep();
}

void placeTree(const Peer& peer, const std::string& source, const std::string& destination, const std::string& stage,
               const TreeToPlace& tree) {
    if (!isTrusted(peer)) {
        placeTreeForAccount(peer, source, destination, stage, tree);
        return;
    }
    const auto from = confined(source);
    const auto to = confined(destination);
    require(platform::entry_acts::renameWithoutReplacing(from.folder(), from.name().c_str(), to.folder(),
                                                         to.name().c_str()),
            destination);
}

void deleteItem(const Peer& peer, const std::string& path) {
    const auto trimmed = Poco::trim(path);
    if (!isTrusted(peer)) {
        deleteForAccount(peer, trimmed);
        return;
    }
    const auto result = platform::removeItem(confined(trimmed));
    require(result || result.error == platform::FileError::NotFound, path, result.code);
}

void renameItem(const Peer& peer, const std::string& source, const std::string& destination) {
    if (!isTrusted(peer)) {
        renameForAccount(peer, source, destination);
        return;
    }
    require(platform::renameItem(confined(source), confined(destination)), source);
}

void createFolders(const Peer& peer, const std::string& path) {
    if (!isTrusted(peer)) {
        createFoldersForAccount(peer, path);
        return;
    }
    requireBelowRoot(path);
    require(platform::makeFoldersBelow(platform::root(), path, ACCESSPERMS), path);
}

void addExecPermission(const Peer& peer, const std::string& path) {
    if (!isTrusted(peer)) {
        const ItemToChange item(peer, path);
        item.setMode((item.facts.st_mode & ACCESSPERMS) | S_IXUSR | S_IXGRP | S_IXOTH, path);
        return;
    }
    const UnlinkedItem item(path);
    item.setMode((item.facts.st_mode & ACCESSPERMS) | S_IXUSR | S_IXGRP | S_IXOTH);
}

void grantFullAccess(const Peer& peer, const std::string& path) {
    if (!isTrusted(peer)) {
        const ItemToChange item(peer, path);
        platform::clearFlags(reach(peer, path).place);
        item.setMode(ACCESSPERMS, path);
        return;
    }
    const UnlinkedItem item(path);
    platform::clearFlags(item.place);
    item.setMode(ACCESSPERMS);
}

// Started by an ordinary user, the helper is the superuser only of its own machine.
void takeOwnership(const Peer& peer, const std::string& path) {
    if (!isTrusted(peer)) {
        const ItemToChange item(peer, path);
        require(::fchownat(item.opened.get(), "", ::geteuid(), item.facts.st_gid, AT_EMPTY_PATH) == 0, path);
        return;
    }
    const UnlinkedItem item(path);
    require(platform::changeOwner(item.place, ::geteuid(), item.facts.st_gid, false), path);
}

}  // namespace helper

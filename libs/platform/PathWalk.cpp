#include "platform/PathWalk.h"

#include <dirent.h>
#include <linux/fs.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Accounts.h"
#include "platform/EntryActs.h"
#include "platform/FolderTrail.h"
#include "platform/Root.h"
#include "platform/SideBySide.h"
#include "platform/System.h"

namespace platform {
namespace {

// A name in an open folder.
struct Entry {
    int folder;
    const char* name;

    FileDescriptor open(int flags, mode_t mode = 0) const { return entry_acts::openAt(folder, name, flags, mode); }
    FileDescriptor openFolder() const { return open(O_RDONLY | O_DIRECTORY); }

    bool isLocked() const {
        struct statx facts {};
        return ::statx(folder, name, AT_SYMLINK_NOFOLLOW, 0, &facts) == 0 &&
               (facts.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
    }
};

Entry entryOf(const Place& place) {
    return {place.folder(), place.name().c_str()};
}

FileResult failure(const Entry& entry, int code = errno) {
    return code == EPERM && entry.isLocked() ? FileResult{FileError::Locked, code} : walkFailure(code);
}

FileResult outcome(bool succeeded, const Entry& entry) {
    return succeeded ? FileResult() : failure(entry);
}

std::string_view withoutTrailingSlashes(std::string_view path) {
    const auto last = path.find_last_not_of('/');
    return last == std::string_view::npos ? path.substr(0, 1) : path.substr(0, last + 1);
}

// One component further down: a folder, never a link.
FileDescriptor stepInto(const FileDescriptor& folder, const std::string& name, struct stat& facts) {
    auto next = Entry{folder.get(), name.c_str()}.open(O_PATH);
    if (!next || ::fstat(next.get(), &facts) != 0)
        return {};
    if (!S_ISDIR(facts.st_mode)) {
        errno = S_ISLNK(facts.st_mode) ? ELOOP : ENOTDIR;
        return {};
    }
    return next;
}

FileDescriptor stepInto(const FileDescriptor& folder, const std::string& name) {
    struct stat facts {};
    return stepInto(folder, name, facts);
}

// The components of `path` below `trusted`. Both must be absolute: what a relative path names depends on the current
// folder, which the host may change at any time.
std::optional<std::vector<std::string>> componentsBelow(std::string_view trusted, std::string_view path) {
    path = withoutTrailingSlashes(path);
    if (!path.starts_with('/') || !trusted.starts_with('/')) {
        errno = EINVAL;
        return std::nullopt;
    }
    if (!isWithin(path, trusted)) {
        errno = EXDEV;
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (auto rest = path.substr(trusted.size()); !rest.empty();) {
        const auto end = std::min(rest.find('/'), rest.size());
        const auto name = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (name.empty())
            continue;
        if (name == "." || name == "..") {
            errno = EINVAL;
            return std::nullopt;
        }
        names.emplace_back(name);
    }
    return names;
}

// The folders that the thread's last walks reached while a WalkMemory lives, which the next walk to one of them starts
// from instead of the trusted folder: an install or a removal acts on thousands of items in few folders, going to and
// fro between the package's and the product's. A folder serves only the same user, and only while it still lies where
// it was reached. One that was moved or removed, or whose place a link took, has another name in the system's view, and
// one that a file system now covers is another item at the path: both are walked to afresh.
class LastFolders {
public:
    void remember() { ++m_memories; }

    void forget() {
        if (--m_memories == 0)
            m_known = {};
    }

    FileDescriptor take(std::string_view trusted, std::string_view folder, uid_t& owner) const {
        if (m_memories == 0)
            return {};
        for (const auto& known : m_known) {
            if (known.folder && folder == known.path && trusted == known.trusted && known.user == fileUser() &&
                nameOf(known.folder) == known.name && isStillAt(known)) {
                owner = known.owner;
                return known.folder.duplicate();
            }
        }
        return {};
    }

    void keep(std::string_view trusted, std::string_view folder, const FileDescriptor& reached, uid_t owner) {
        if (m_memories == 0)
            return;
        auto name = nameOf(reached);
        if (name.empty())
            return;
        auto& known = m_known[m_next++ % m_known.size()];
        known.folder = reached.duplicate();
        known.user = fileUser();
        known.owner = owner;
        known.trusted = trusted;
        known.path = folder;
        known.name = std::move(name);
        struct stat facts {};
        if (::fstat(known.folder.get(), &facts) == 0)
            known.identity = {facts.st_dev, facts.st_ino};
    }

private:
    struct Known {
        FileDescriptor folder;
        std::pair<uid_t, gid_t> user{-1, -1};
        uid_t owner = -1;
        std::string trusted;
        std::string path;
        std::string name;
        std::pair<dev_t, ino_t> identity;
    };

    // A file system mounted on the folder since hides it without moving it.
    static bool isStillAt(const Known& known) {
        struct stat facts {};
        return ::lstat(known.path.c_str(), &facts) == 0 && std::pair(facts.st_dev, facts.st_ino) == known.identity;
    }

    // Whom the system checks the thread's file acts for, which a scoped account changes without changing the effective
    // user.
    static std::pair<uid_t, gid_t> fileUser() {
        return {static_cast<uid_t>(::setfsuid(-1)), static_cast<gid_t>(::setfsgid(-1))};
    }

    // The folder's present path as the system knows it, which follows every move and says when it was removed. Empty
    // where the system does not tell, and then the folder is not kept.
    static std::string nameOf(const FileDescriptor& folder) {
        std::array<char, PATH_MAX + 1> name{};
        const auto link = "/proc/self/fd/" + std::to_string(folder.get());
        const auto length = ::readlink(link.c_str(), name.data(), PATH_MAX);
        return length > 0 ? std::string(name.data(), length) : std::string();
    }

    std::array<Known, 4> m_known;
    size_t m_next = 0;
    int m_memories = 0;
};

thread_local LastFolders lastFolders;

// The folders below `base` named by `names`, one component at a time, never through a link. `stop` learns the owner of
// the last folder opened.
FileDescriptor walkDown(std::string_view base, const std::vector<std::string>& names, size_t count, Place::Stop& stop) {
    auto folder = FileDescriptor::open(std::string(base), O_PATH | O_DIRECTORY);
    struct stat facts {};
    if (folder && ::fstat(folder.get(), &facts) == 0)
        stop.folderOwner = facts.st_uid;
    for (size_t index = 0; folder && index < count; ++index) {
        folder = stepInto(folder, names[index], facts);
        if (folder)
            stop.folderOwner = facts.st_uid;
    }
    return folder;
}

// The folders that walks on the thread reached while a HeldFolders lives. Unlike the remembered ones they are not
// checked on each use; each is checked once instead, when it is let go or when the caller asks. Only so many are held,
// since the host's descriptors are not ours to use up: the oldest is let go first, as a call goes through its folders
// in turn.
class HeldFolderSet {
public:
    bool isHolding() const { return m_holds > 0; }

    void hold() { ++m_holds; }

    void letGo() {
        if (--m_holds == 0) {
            m_held.clear();
            m_misplaced.clear();
            m_user.reset();
        }
    }

    std::shared_ptr<const FileDescriptor> take(std::string_view trusted, std::string_view folder, uid_t& owner) const {
        const auto user = fileUser();
        // The folder of the last file is the likeliest.
        const auto found = std::find_if(m_held.rbegin(), m_held.rend(), [&](const Held& held) {
            return folder == held.path && trusted == held.trusted && held.user == user;
        });
        if (found == m_held.rend())
            return {};
        owner = found->owner;
        return found->folder;
    }

    // Empty, with errno set, when the folder cannot be held.
    std::shared_ptr<const FileDescriptor> keep(std::string_view trusted, std::string_view folder,
                                               FileDescriptor reached, uid_t owner) {
        struct stat facts {};
        if (::fstat(reached.get(), &facts) != 0)
            return {};
        if (m_held.size() == kMostHeld) {
            noteIfMisplaced(m_held.front());
            m_held.erase(m_held.begin());
        }
        m_held.push_back({std::make_shared<const FileDescriptor>(std::move(reached)),
                          fileUser(),
                          owner,
                          std::string(trusted),
                          std::string(folder),
                          {facts.st_dev, facts.st_ino}});
        return m_held.back().folder;
    }

    std::string misplaced() const {
        if (!m_misplaced.empty())
            return m_misplaced;
        const auto found = std::ranges::find_if(m_held, [](const Held& held) { return !liesAtItsPath(held); });
        return found == m_held.end() ? std::string() : found->path;
    }

private:
    static constexpr size_t kMostHeld = 64;

    // A place that was reached through a folder keeps it open after the folder is let go.
    struct Held {
        std::shared_ptr<const FileDescriptor> folder;
        std::pair<uid_t, gid_t> user;
        uid_t owner;
        std::string trusted;
        std::string path;
        std::pair<dev_t, ino_t> identity;
    };

    void noteIfMisplaced(const Held& held) {
        if (m_misplaced.empty() && !liesAtItsPath(held))
            m_misplaced = held.path;
    }

    // A folder that was removed meanwhile, by the call itself or anyone, lies nowhere else. Any other is walked to
    // afresh: a move, a link in its place or a file system mounted on it each leave another item, or none, at the path.
    static bool liesAtItsPath(const Held& held) {
        struct stat facts {};
        if (::fstat(held.folder->get(), &facts) == 0 && facts.st_nlink == 0)
            return true;
        const auto names = componentsBelow(held.trusted, held.path);
        Place::Stop ignored;
        const auto folder = names ? walkDown(held.trusted, *names, names->size(), ignored) : FileDescriptor();
        return folder && ::fstat(folder.get(), &facts) == 0 && std::pair(facts.st_dev, facts.st_ino) == held.identity;
    }

    // The library changes whom a thread reaches files as only through a ScopedAccount, so the system is asked again
    // only once one has begun or ended: a removal reaches each file several times.
    std::pair<uid_t, gid_t> fileUser() const {
        if (!m_user || m_userSince != accountChangesOfThread()) {
            m_user = {static_cast<uid_t>(::setfsuid(-1)), static_cast<gid_t>(::setfsgid(-1))};
            m_userSince = accountChangesOfThread();
        }
        return *m_user;
    }

    mutable std::optional<std::pair<uid_t, gid_t>> m_user;
    mutable unsigned long m_userSince = 0;
    std::vector<Held> m_held;
    std::string m_misplaced;  // the first folder found elsewhere when it was let go
    int m_holds = 0;
};

thread_local HeldFolderSet heldFolders;

std::optional<std::vector<std::string>> namesIn(const FileDescriptor& folder) {
    const auto own = Entry{folder.get(), "."}.openFolder();
    auto entries = own ? listFolder(own) : std::nullopt;
    if (!entries)
        return std::nullopt;
    std::vector<std::string> names;
    names.reserve(entries->size());
    for (auto& entry : *entries)
        names.push_back(std::move(entry.name));
    return names;
}

// A hidden name beside an item, unique without a random source: the process id tells the processes apart, and a count
// that starts from the clock tells apart the lives of one reused id.
std::string hiddenName(const char* form) {
    static std::atomic<std::uint64_t> count{static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count())};
    return form + std::to_string(::getpid()) + "-d" + std::to_string(++count);
}

// The replaced item, while the draft takes its name, under a name that no placement deletes.
std::string asideName() {
    return hiddenName(".aside.kivo-");
}

bool copyAttributes(const struct stat& facts, const FileDescriptor& copy) {
    return entry_acts::setModeAndTimes(copy, facts.st_mode, facts);
}

FileResult copyContent(const FileDescriptor& input, const Entry& destination, const struct stat& facts) {
    auto output = destination.open(O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (!output)
        return failure(destination);
    return outcome(input.copyTo(output) && copyAttributes(facts, output) && output.close(), destination);
}

FileResult copyRegularFile(const Entry& source, const Entry& destination, const struct stat& facts) {
    const auto input = source.open(O_RDONLY | O_NONBLOCK);
    if (!input)
        return failure(source);
    return copyContent(input, destination, facts);
}

FileResult copyLink(const Entry& source, const Entry& destination) {
    const auto target = entry_acts::linkTarget(source.folder, source.name);
    if (!target)
        return failure(source);
    return outcome(::symlinkat(target->c_str(), destination.folder, destination.name) == 0, destination);
}

// Anything but a folder.
FileResult copyItemOnly(const Entry& source, const Entry& destination, const struct stat& facts) {
    if (S_ISREG(facts.st_mode))
        return copyRegularFile(source, destination, facts);
    if (S_ISLNK(facts.st_mode))
        return copyLink(source, destination);
    return failure(source, ENOTSUP);
}

// One folder of the copy on the way down: the names to copy, and its own facts, which it gets once they are in.
struct FolderToCopy {
    std::vector<std::string> names;
    size_t next = 0;
    struct stat facts {};
};

// Goes down both trees by trails, each folder made before its entries and given its mode and times after them.
FileResult copyFolder(const Entry& source, const Entry& destination, const struct stat& facts) {
    auto input = source.openFolder();
    auto names = input ? namesIn(input) : std::nullopt;
    if (!names)
        return failure(source);
    if (::mkdirat(destination.folder, destination.name, S_IRWXU) != 0)
        return failure(destination);
    FolderTrail from(std::move(input));
    FolderTrail into(destination.openFolder());
    if (!into.current())
        return failure(destination);
    std::vector<FolderToCopy> levels;
    levels.push_back({std::move(*names), 0, facts});
    while (true) {
        const auto& in = from.current();
        const auto& out = into.current();
        if (!in || !out)
            return walkFailure(errno);
        auto& level = levels.back();
        if (level.next == level.names.size()) {
            if (!copyAttributes(level.facts, out))
                return levels.size() == 1 ? failure(destination) : walkFailure(errno);
            levels.pop_back();
            if (levels.empty())
                return {};
            from.leave();
            into.leave();
            continue;
        }
        const auto name = level.names[level.next++];
        const Entry inner{in.get(), name.c_str()};
        const Entry made{out.get(), name.c_str()};
        struct stat innerFacts {};
        if (::fstatat(inner.folder, inner.name, &innerFacts, AT_SYMLINK_NOFOLLOW) != 0)
            return failure(inner);
        if (!S_ISDIR(innerFacts.st_mode)) {
            if (const auto result = copyItemOnly(inner, made, innerFacts); !result)
                return result;
            continue;
        }
        auto innerNames = from.enter(name) ? namesIn(from.current()) : std::nullopt;
        if (!innerNames)
            return failure(inner);
        if (::mkdirat(made.folder, made.name, S_IRWXU) != 0 || !into.enter(name))
            return failure(made);
        levels.push_back({std::move(*innerNames), 0, innerFacts});
    }
}

FileResult copyEntry(const Entry& source, const Entry& destination) {
    struct stat facts {};
    if (::fstatat(source.folder, source.name, &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return failure(source);
    return S_ISDIR(facts.st_mode) ? copyFolder(source, destination, facts) : copyItemOnly(source, destination, facts);
}

constexpr size_t kEntriesPerThread = 64;
// The ranges of a large folder remove the folders in it on their own threads, each walking down from its own trail,
// but only within so many such shares of one another: below that a folder's folders are walked in turn, so that a deep
// tree costs no more stack than a shallow one.
constexpr int kMostNestedShares = 2;

FileResult removeEntry(const Entry& entry, unsigned char kind = DT_UNKNOWN, int shares = 0);

// What is left of a folder once all in it but its folders is gone.
struct Emptied {
    FileResult result;
    std::vector<std::string> folders;  // in the reverse order of the listing
};

// The entries of a large folder go on a few threads; of their failures, the first in the listing is told.
Emptied removeAllButFolders(const FileDescriptor& folder, int shares) {
    const auto entries = listFolder(folder);
    if (!entries)
        return {walkFailure(errno), {}};
    const auto ranges = entries->size() / kEntriesPerThread + 1;
    const bool isShared = entries->size() >= 2 * kEntriesPerThread && shares < kMostNestedShares;
    std::vector<FileResult> failures(ranges);
    std::vector<std::vector<std::string>> folders(ranges);
    sideBySide(entries->size(), kEntriesPerThread, [&](size_t first, size_t end) {
        const auto range = first / kEntriesPerThread;
        for (auto index = first; index < end; ++index) {
            const auto& [name, kind] = (*entries)[index];
            const Entry inner{folder.get(), name.c_str()};
            FileResult result;
            if (isShared) {
                result = removeEntry(inner, kind, shares + 1);
            } else if (kind == DT_DIR) {
                folders[range].push_back(name);
                continue;
            } else if (::unlinkat(inner.folder, inner.name, 0) != 0) {
                if (errno == EISDIR) {
                    folders[range].push_back(name);
                    continue;
                }
                result = failure(inner);
            }
            if (!result) {
                failures[range] = result;
                return;
            }
        }
    });
    Emptied emptied;
    if (const auto failed = std::ranges::find_if(failures, [](const FileResult& result) { return !result; });
        failed != failures.end())
        emptied.result = *failed;
    for (auto& range : folders)
        std::ranges::move(range, std::back_inserter(emptied.folders));
    std::ranges::reverse(emptied.folders);
    return emptied;
}

// Goes down the tree of the folder by a trail, emptying each folder on the way and removing it on the way back up.
FileResult removeTree(const Entry& entry, FileDescriptor top, int shares) {
    FolderTrail trail(std::move(top));
    std::vector<std::vector<std::string>> left;  // the folders still to go into, at each depth
    auto emptied = removeAllButFolders(trail.current(), shares);
    if (!emptied.result)
        return emptied.result;
    left.push_back(std::move(emptied.folders));
    while (!left.empty()) {
        if (left.back().empty()) {
            left.pop_back();
            if (left.empty())
                break;
            const auto name = trail.name();
            trail.leave();
            const auto& above = trail.current();
            if (!above)
                return walkFailure(errno);
            if (const Entry done{above.get(), name.c_str()}; ::unlinkat(done.folder, done.name, AT_REMOVEDIR) != 0)
                return failure(done);
            continue;
        }
        const auto name = std::move(left.back().back());
        left.back().pop_back();
        if (!trail.enter(name)) {
            // A folder that was swapped for a link or a file meanwhile goes as that.
            const auto& here = trail.current();
            const Entry inner{here.get(), name.c_str()};
            if (!here || (errno != ELOOP && errno != ENOTDIR) || ::unlinkat(inner.folder, inner.name, 0) != 0)
                return here ? failure(inner) : walkFailure(errno);
            continue;
        }
        emptied = removeAllButFolders(trail.current(), shares);
        if (!emptied.result)
            return emptied.result;
        left.push_back(std::move(emptied.folders));
    }
    return outcome(::unlinkat(entry.folder, entry.name, AT_REMOVEDIR) == 0, entry);
}

// A folder that its listing told apart is emptied at once, without first being tried as a file and as an empty folder.
FileResult removeEntry(const Entry& entry, unsigned char kind, int shares) {
    auto folder = kind == DT_DIR ? entry.openFolder() : FileDescriptor();
    if (!folder) {
        if (::unlinkat(entry.folder, entry.name, 0) == 0)
            return {};
        if (errno != EISDIR)
            return failure(entry);
        if (::unlinkat(entry.folder, entry.name, AT_REMOVEDIR) == 0)
            return {};
        if (errno != ENOTEMPTY && errno != EEXIST)
            return failure(entry);
        folder = entry.openFolder();
    }
    if (!folder)
        return failure(entry);
    return removeTree(entry, std::move(folder), shares);
}

// Removes a draft that did not make it into place; the failure that it stands for is kept.
FileResult discard(const Entry& draft, FileResult result) {
    removeEntry(draft);
    return result;
}

std::string pathOf(const FileDescriptor& item) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(item.get()), error);
}

bool wouldCopyIntoItself(const Place& source, const Place& destination) {
    const auto folder = entryOf(source).open(O_PATH);
    struct stat facts {};
    const FileDescriptor into(::dup(destination.folder()));
    return folder && ::fstat(folder.get(), &facts) == 0 && S_ISDIR(facts.st_mode) &&
           isWithin(pathOf(into), pathOf(folder));
}

FileResult moveDraftInPlace(const Entry& draft, const Entry& destination) {
    return outcome(entry_acts::renameWithoutReplacing(draft.folder, draft.name, destination.folder, destination.name),
                   destination);
}

// The old item leaves its name only once the draft can take it, so a failure keeps the old one in place.
FileResult replaceWithDraft(const Entry& draft, const Entry& destination) {
    if (::renameat2(draft.folder, draft.name, destination.folder, destination.name, RENAME_EXCHANGE) == 0)
        return removeEntry(draft);
    if (errno == ENOENT)
        return moveDraftInPlace(draft, destination);
    if (errno != EINVAL)
        return failure(destination);

    const auto aside = asideName();
    const Entry old{destination.folder, aside.c_str()};
    if (::renameat(destination.folder, destination.name, old.folder, old.name) != 0)
        return failure(destination);
    if (const auto result = moveDraftInPlace(draft, destination); !result) {
        ::renameat(old.folder, old.name, destination.folder, destination.name);
        return result;
    }
    return removeEntry(old);
}

// Opens the item itself, which must not be a link.
FileDescriptor openItem(const Entry& entry, struct stat& facts) {
    auto item = entry.open(O_PATH);
    if (!item || ::fstat(item.get(), &facts) != 0)
        return {};
    if (S_ISLNK(facts.st_mode)) {
        errno = ELOOP;
        return {};
    }
    return item;
}

// A second name of a file may stand for one outside the tree.
bool changeMode(const FileDescriptor& item, const struct stat& facts, mode_t mode) {
    if (S_ISREG(facts.st_mode) && facts.st_nlink > 1) {
        errno = EMLINK;
        return false;
    }
    return item.setMode(mode);
}

struct TreeModes {
    mode_t folder;
    mode_t file;
};

// The set-id and sticky bits count only when the caller asks for one.
bool putMode(const FileDescriptor& item, const struct stat& facts, mode_t mode) {
    const mode_t compared = mode > ACCESSPERMS ? ALLPERMS : ACCESSPERMS;
    return (facts.st_mode & compared) == mode || changeMode(item, facts, mode);
}

// The names of a folder that a walk goes through, and how far it has come in them.
struct FolderToWalk {
    std::vector<std::string> names;
    size_t next = 0;
    struct stat facts {};
    size_t pathLength = 0;  // of the folder's path, where the walk tells it
};

// Enters the folder `name` of the trail's current one, which must be the very item that `facts` describe.
std::optional<FolderToWalk> enterFolder(FolderTrail& trail, const std::string& name, const struct stat& facts) {
    if (!trail.enter(name))
        return std::nullopt;
    struct stat entered {};
    if (::fstat(trail.current().get(), &entered) != 0)
        return std::nullopt;
    if (entered.st_dev != facts.st_dev || entered.st_ino != facts.st_ino) {
        errno = ESTALE;
        return std::nullopt;
    }
    auto names = namesIn(trail.current());
    if (!names)
        return std::nullopt;
    return FolderToWalk{std::move(*names), 0, entered};
}

// Each folder gets its mode after its entries, through the descriptor by which the walk went down.
bool setModesOf(const Entry& entry, const std::string& path, TreeModes modes,
                const std::function<void(const std::string&)>& failedAt) {
    struct stat facts {};
    const auto item = openItem(entry, facts);
    if (!item)
        return errno == ELOOP;
    if (!S_ISDIR(facts.st_mode))
        return putMode(item, facts, modes.file);

    FolderTrail trail(Entry{item.get(), "."}.openFolder());
    auto here = path;
    std::vector<FolderToWalk> levels;
    // Each folder on the way up is told, the innermost first.
    const auto failed = [&] {
        std::for_each(levels.rbegin(), levels.rend(), [&](const FolderToWalk& level) {
            here.resize(level.pathLength);
            failedAt(here);
        });
        return false;
    };
    auto names = trail.current() ? namesIn(trail.current()) : std::nullopt;
    if (!names) {
        failedAt(path);
        return false;
    }
    levels.push_back({std::move(*names), 0, facts, here.size()});
    while (true) {
        const auto& folder = trail.current();
        if (!folder)
            return failed();
        auto& level = levels.back();
        if (level.next == level.names.size()) {
            if (!putMode(folder, level.facts, modes.folder))
                return failed();
            levels.pop_back();
            if (levels.empty())
                return true;
            trail.leave();
            continue;
        }
        const auto name = level.names[level.next++];
        const Entry inner{folder.get(), name.c_str()};
        struct stat innerFacts {};
        const auto innerItem = openItem(inner, innerFacts);
        if (!innerItem && errno == ELOOP)
            continue;
        if (!innerItem || !S_ISDIR(innerFacts.st_mode)) {
            if (innerItem && putMode(innerItem, innerFacts, modes.file))
                continue;
            return failed();
        }
        here.resize(level.pathLength);
        here += '/';
        here += name;
        auto entered = enterFolder(trail, name, innerFacts);
        if (!entered) {
            failedAt(here);
            return failed();
        }
        entered->pathLength = here.size();
        levels.push_back(std::move(*entered));
    }
}

// Changes the item, refusing a link and, since it may stand for one outside the tree, a file with a second name.
FileResult changeOwnerOfItem(const Entry& entry, uid_t owner, gid_t group, struct stat& facts,
                             FileDescriptor* kept = nullptr) {
    auto item = openItem(entry, facts);
    if (!item)
        return failure(entry);
    if (S_ISREG(facts.st_mode) && facts.st_nlink > 1)
        return failure(entry, EMLINK);
    if (::fchownat(item.get(), "", owner, group, AT_EMPTY_PATH) != 0)
        return failure(entry);
    if (kept)
        *kept = std::move(item);
    return {};
}

// Each folder is changed before its entries, which the walk then reaches through it.
FileResult changeOwnerOf(const Entry& entry, uid_t owner, gid_t group, bool recursive) {
    struct stat facts {};
    FileDescriptor item;
    if (const auto result = changeOwnerOfItem(entry, owner, group, facts, &item);
        !result || !recursive || !S_ISDIR(facts.st_mode))
        return result;

    FolderTrail trail(Entry{item.get(), "."}.openFolder());
    auto names = trail.current() ? namesIn(trail.current()) : std::nullopt;
    if (!names)
        return failure(entry);
    std::vector<FolderToWalk> levels;
    levels.push_back({std::move(*names), 0, facts});
    while (true) {
        const auto& folder = trail.current();
        if (!folder)
            return walkFailure(errno);
        auto& level = levels.back();
        if (level.next == level.names.size()) {
            levels.pop_back();
            if (levels.empty())
                return {};
            trail.leave();
            continue;
        }
        const auto name = level.names[level.next++];
        const Entry inner{folder.get(), name.c_str()};
        struct stat innerFacts {};
        if (const auto result = changeOwnerOfItem(inner, owner, group, innerFacts); !result)
            return result;
        if (!S_ISDIR(innerFacts.st_mode))
            continue;
        auto entered = enterFolder(trail, name, innerFacts);
        if (!entered)
            return failure(inner);
        levels.push_back(std::move(*entered));
    }
}

}  // namespace

std::string draftName() {
    return hiddenName(".draft.kivo-new-");
}

// A process that is alive, this one too, may still rename its draft.
void removeDraftsOfEndedProcesses(const std::string& path) {
    constexpr std::string_view kDraft = ".draft.kivo-new-";
    const auto place = Place::reach(path);
    const auto folder = place ? entryOf(*place).openFolder() : FileDescriptor();
    const auto names = folder ? namesIn(folder) : std::nullopt;
    for (const auto& name : names ? *names : std::vector<std::string>()) {
        if (!name.starts_with(kDraft))
            continue;
        pid_t pid = 0;
        const auto* const last = name.data() + name.size();
        const auto [end, error] = std::from_chars(name.data() + kDraft.size(), last, pid);
        if (error != std::errc() || pid <= 0 || end == last || *end != '-' || pid == ::getpid() ||
            ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        [[maybe_unused]] const int removed = ::unlinkat(folder.get(), name.c_str(), 0);
    }
}

FileResult walkFailure(int code) {
    switch (code) {
    case EPERM:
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

Place::Place(FileDescriptor folder, std::string name, std::string path)
    : m_folder(std::move(folder)), m_name(std::move(name)), m_path(std::move(path)) {}

Place::Place(std::shared_ptr<const FileDescriptor> heldFolder, std::string name, std::string path)
    : m_heldFolder(std::move(heldFolder)), m_name(std::move(name)), m_path(std::move(path)) {}

std::optional<Place> Place::reach(const std::string& trusted, const std::string& path) {
    Stop ignored;
    return reach(trusted, path, ignored);
}

std::optional<Place> Place::reach(const std::string& trusted, const std::string& path, Stop& stop) {
    const auto stopped = [&stop] {
        stop.code = errno;
        return std::nullopt;
    };
    const auto base = withoutTrailingSlashes(trusted);
    auto names = componentsBelow(base, path);
    if (!names)
        return stopped();

    if (names->empty()) {
        // The trusted folder itself, held by the folder around it.
        const std::filesystem::path self(base);
        if (!self.has_relative_path()) {
            errno = EINVAL;
            return std::nullopt;
        }
        auto around = FileDescriptor::open(self.parent_path(), O_PATH | O_DIRECTORY);
        if (!around)
            return stopped();
        return Place(std::move(around), self.filename(), path);
    }

    const bool mayUseLast = names->size() > 1;
    const auto whole = withoutTrailingSlashes(path);
    const auto folderPath = whole.substr(0, whole.rfind('/'));
    const bool isHeld = mayUseLast && heldFolders.isHolding();
    if (isHeld) {
        if (auto held = heldFolders.take(base, folderPath, stop.folderOwner))
            return Place(std::move(held), std::move(names->back()), path);
    } else if (auto known = mayUseLast ? lastFolders.take(base, folderPath, stop.folderOwner) : FileDescriptor()) {
        return Place(std::move(known), std::move(names->back()), path);
    }
    auto folder = walkDown(base, *names, names->size() - 1, stop);
    if (!folder)
        return stopped();
    if (isHeld) {
        if (auto held = heldFolders.keep(base, folderPath, std::move(folder), stop.folderOwner))
            return Place(std::move(held), std::move(names->back()), path);
        return stopped();
    }
    if (mayUseLast)
        lastFolders.keep(base, folderPath, folder, stop.folderOwner);
    return Place(std::move(folder), std::move(names->back()), path);
}

WalkMemory::WalkMemory() {
    lastFolders.remember();
}

WalkMemory::~WalkMemory() {
    lastFolders.forget();
}

HeldFolders::HeldFolders() {
    heldFolders.hold();
}

HeldFolders::~HeldFolders() {
    heldFolders.letGo();
}

std::string HeldFolders::misplaced() const {
    return heldFolders.misplaced();
}

std::string trustedFolderFor(const std::string& path) {
    if (!path.starts_with('/'))
        return ".";
    return isWithin(path, root()) ? root() : "/";
}

std::optional<Place> Place::reach(const std::string& path) {
    return reach(trustedFolderFor(path), path);
}

FileDescriptor openFolderBelow(const std::string& trusted, const std::string& path) {
    const auto place = Place::reach(trusted, path);
    return place ? entryOf(*place).openFolder() : FileDescriptor();
}

FileResult makeFoldersBelow(const std::string& trusted, const std::string& path, mode_t mode, uid_t owner,
                            gid_t group) {
    const auto base = withoutTrailingSlashes(trusted);
    const auto names = componentsBelow(base, path);
    if (!names)
        return walkFailure(errno);
    auto folder = FileDescriptor::open(std::string(base), O_PATH | O_DIRECTORY);
    for (const auto& name : *names) {
        if (!folder)
            break;
        auto next = stepInto(folder, name);
        if (!next && errno == ENOENT) {
            const Entry entry{folder.get(), name.c_str()};
            // A folder that another process makes meanwhile is taken as found, and keeps its owner.
            const bool made = ::mkdirat(folder.get(), name.c_str(), mode) == 0;
            if (!made && errno != EEXIST)
                return failure(entry);
            next = stepInto(folder, name);
            if (next && made && (owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) &&
                ::fchownat(next.get(), "", owner, group, AT_EMPTY_PATH) != 0)
                return failure(entry);
        }
        folder = std::move(next);
    }
    return folder ? FileResult() : walkFailure(errno);
}

FileResult copyItem(const Place& source, const Place& destination, bool replace) {
    if (wouldCopyIntoItself(source, destination))
        return {FileError::Other, EINVAL};
    const auto name = draftName();
    const Entry draft{destination.folder(), name.c_str()};
    if (const auto result = copyEntry(entryOf(source), draft); !result)
        return discard(draft, result);
    checkpoint("draft-written");
    const auto result =
        replace ? replaceWithDraft(draft, entryOf(destination)) : moveDraftInPlace(draft, entryOf(destination));
    return result ? result : discard(draft, result);
}

FileResult copyItem(const FileDescriptor& source, const Place& destination, bool replace) {
    struct stat facts {};
    if (::fstat(source.get(), &facts) != 0)
        return walkFailure(errno);
    if (!S_ISREG(facts.st_mode))
        return {FileError::Other, EINVAL};
    // Opened anew, so that the copy starts at the beginning whatever the source's own offset.
    const auto input = FileDescriptor::open(source.ownPath(), O_RDONLY | O_NONBLOCK);
    if (!input)
        return walkFailure(errno);
    const auto name = draftName();
    const Entry draft{destination.folder(), name.c_str()};
    if (const auto result = copyContent(input, draft, facts); !result)
        return discard(draft, result);
    checkpoint("draft-written");
    const auto result =
        replace ? replaceWithDraft(draft, entryOf(destination)) : moveDraftInPlace(draft, entryOf(destination));
    return result ? result : discard(draft, result);
}

FileResult removeItem(const Place& place) {
    return removeEntry(entryOf(place));
}

bool RemovalsUnlessFolders::add(const std::string& path, const Judged& judged) {
    Waiting waiting{Place::reach(path), judged};
    m_results.push_back(waiting.place ? FileResult() : walkFailure(errno));
    if (waiting.place) {
        const int folder = waiting.place->folder();
        const auto known = std::ranges::find(m_folders, folder, &std::pair<int, struct stat>::first);
        waiting.folder = static_cast<size_t>(known - m_folders.begin());
        if (known == m_folders.end()) {
            struct stat facts {};
            if (::fstat(folder, &facts) != 0) {
                m_results.back() = walkFailure(errno);
                waiting.place.reset();
            } else {
                m_folders.emplace_back(folder, facts);
            }
        }
    }
    m_waiting.push_back(std::move(waiting));
    return m_folders.size() >= kMostFoldersAtOnce || m_waiting.size() >= kMostItemsAtOnce;
}

std::vector<FileResult> RemovalsUnlessFolders::removeAll() {
    sideBySide(m_waiting.size(), kItemsPerThread, [&](size_t first, size_t end) {
        for (auto index = first; index < end; ++index) {
            const auto& [place, judged, folder] = m_waiting[index];
            if (place)
                m_results[index] =
                    takeAwayUnlessFolder(place->folder(), m_folders[folder].second, place->name(), judged);
        }
    });
    m_waiting.clear();
    m_folders.clear();
    return std::exchange(m_results, {});
}

FileResult renameItem(const Place& from, const Place& to) {
    return outcome(::renameat(from.folder(), from.name().c_str(), to.folder(), to.name().c_str()) == 0, entryOf(from));
}

FileResult changeOwner(const Place& place, uid_t owner, gid_t group, bool recursive) {
    return changeOwnerOf(entryOf(place), owner, group, recursive);
}

FileResult setMode(const Place& place, mode_t mode) {
    const auto entry = entryOf(place);
    struct stat facts {};
    const auto item = openItem(entry, facts);
    return item ? outcome(changeMode(item, facts, mode), entry) : failure(entry);
}

bool setModes(const Place& place, mode_t folderMode, mode_t fileMode,
              const std::function<void(const std::string&)>& failedAt) {
    return setModesOf(entryOf(place), place.path(), {folderMode, fileMode}, failedAt);
}

bool clearFlags(const Place& place) {
    // Only the superuser can lift these here, and few items carry them; what stays locked fails its next change.
    const auto entry = entryOf(place);
    if (entry.isLocked()) {
        const auto file = entry.open(O_RDONLY | O_NONBLOCK);
        if (int flags = 0; ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
            ::ioctl(file.get(), FS_IOC_SETFLAGS, &flags);
        }
    }
    struct stat facts {};
    return ::fstatat(entry.folder, entry.name, &facts, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<struct stat> factsOf(const Place& place) {
    struct stat facts {};
    if (::fstatat(place.folder(), place.name().c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return facts;
}

std::optional<std::vector<std::string>> namesIn(const Place& place) {
    const auto folder = entryOf(place).openFolder();
    return folder ? namesIn(folder) : std::nullopt;
}

std::optional<std::string> readFile(const Place& place) {
    const auto file = regularFileOnly(entryOf(place).open(O_RDONLY | O_NONBLOCK));
    return file ? file.readToEnd() : std::nullopt;
}

FileResult replaceFile(const Place& place, std::string_view content, mode_t mode) {
    const auto name = draftName();
    const Entry draft{place.folder(), name.c_str()};
    auto file = draft.open(O_WRONLY | O_CREAT | O_EXCL, mode);
    if (!file)
        return failure(draft);

    struct stat facts {};
    const auto replaced = entryOf(place);
    if (::fstatat(replaced.folder, replaced.name, &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(facts.st_mode)) {
        // Only the superuser may give a file away; any other writer becomes its owner.
        [[maybe_unused]] const int refused = ::fchown(file.get(), facts.st_uid, facts.st_gid);
        if (::fchmod(file.get(), facts.st_mode & ACCESSPERMS) != 0)
            return discard(draft, failure(draft));
    }
    if (!file.writeAll(content) || ::fsync(file.get()) != 0 || !file.close())
        return discard(draft, failure(draft));
    checkpoint("file-draft-written");
    const auto result = outcome(::renameat(draft.folder, draft.name, replaced.folder, replaced.name) == 0, replaced);
    return result ? result : discard(draft, result);
}

}  // namespace platform

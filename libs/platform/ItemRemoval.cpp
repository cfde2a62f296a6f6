#include "platform/ItemRemoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/EntryActs.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderTrail.h"
#include "platform/PathWalk.h"
#include "platform/SideBySide.h"

namespace platform {
namespace {

using Rule = std::function<bool(const struct stat& item, const struct stat& folder)>;

constexpr FileResult kRefused{FileError::Kept, EPERM};
constexpr FileResult kNotJudged{FileError::Other, ESTALE};

// A folder with fewer entries is emptied on the calling thread alone.
constexpr size_t kEntriesPerThread = 128;
// How often a name is looked at again while others may be exchanging it with their own, and for how long at least when
// a whole folder is at stake, since the one who exchanges names may not get the processor for a while.
constexpr int kMostLooksForName = 32;
constexpr std::chrono::milliseconds kLongestLookForFolder{50};

// The facts of an item, and its identity when it is asked for.
struct Look {
    struct stat facts {};
    ItemIdentity identity;
};

bool lookAt(int folder, const char* name, bool withIdentity, Look& look) {
    struct statx facts {};
    const int flags = AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(folder, name, flags, STATX_BASIC_STATS | (withIdentity ? STATX_BTIME : 0), &facts) != 0)
        return false;
    auto& stat = look.facts;
    stat.st_dev = makedev(facts.stx_dev_major, facts.stx_dev_minor);
    stat.st_ino = facts.stx_ino;
    stat.st_mode = facts.stx_mode;
    stat.st_nlink = facts.stx_nlink;
    stat.st_uid = facts.stx_uid;
    stat.st_gid = facts.stx_gid;
    stat.st_size = static_cast<off_t>(facts.stx_size);
    stat.st_mtim = {facts.stx_mtime.tv_sec, facts.stx_mtime.tv_nsec};
    look.identity = {stat.st_dev, stat.st_ino};
    if ((facts.stx_mask & STATX_BTIME) != 0)
        look.identity.born = facts.stx_btime.tv_sec * 1'000'000'000LL + facts.stx_btime.tv_nsec;
    return true;
}

// A time of birth that was not known when the identity was taken does not tell items apart.
bool isSameItem(const ItemIdentity& judged, const ItemIdentity& seen) {
    return judged.device == seen.device && judged.inode == seen.inode &&
           (judged.born == 0 || seen.born == 0 || judged.born == seen.born);
}

// A lock on the item, rather than the folder's mode, is what refuses the act.
FileResult failureAt(int folder, const char* name, int code = errno) {
    struct statx facts {};
    if (code == EPERM && ::statx(folder, name, AT_SYMLINK_NOFOLLOW, 0, &facts) == 0 &&
        (facts.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0)
        return {FileError::Locked, code};
    return walkFailure(code);
}

// Nothing when the item is the judged one.
std::optional<FileResult> verdictOn(const Judged& judged, const Look& look, const struct stat& folder) {
    if (judged.identity && !isSameItem(*judged.identity, look.identity))
        return kNotJudged;
    if (judged.rule && !judged.rule(look.facts, folder))
        return kRefused;
    return std::nullopt;
}

// What became of an entry of a folder that is being emptied.
enum class Outcome { Gone, Folder, Kept, Failed };

// Takes away an entry that is no folder, when the rule accepts it.
Outcome takeEntry(int folder, const struct stat& folderFacts, const char* name, unsigned char kind, const Rule& rule,
                  FileResult& failed) {
    if (kind == DT_DIR)
        return Outcome::Folder;
    if (rule) {
        struct stat facts {};
        if (::fstatat(folder, name, &facts, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return Outcome::Gone;
            failed = failureAt(folder, name);
            return Outcome::Failed;
        }
        if (S_ISDIR(facts.st_mode))
            return Outcome::Folder;
        if (!rule(facts, folderFacts))
            return Outcome::Kept;
    }
    if (::unlinkat(folder, name, 0) == 0 || errno == ENOENT)
        return Outcome::Gone;
    if (errno == EISDIR)
        return Outcome::Folder;
    failed = failureAt(folder, name);
    return Outcome::Failed;
}

// A folder on the way down: the folders in it that are still to go into, and whether something in it stays.
struct Level {
    std::vector<std::string> folders;
    struct stat facts {};
    size_t pathLength = 0;
    bool keeps = false;
};

// Takes away all in the folder but its folders, which go to the level; a large folder is shared among a few threads.
FileResult emptyAllButFolders(const FileDescriptor& folder, Level& level, const std::string& path, const Rule& rule,
                              std::vector<std::string>& left) {
    const auto entries = listFolder(folder);
    if (!entries)
        return walkFailure(errno);
    std::mutex gathering;
    FileResult first;
    sideBySide(entries->size(), kEntriesPerThread, [&](size_t begin, size_t end) {
        std::vector<std::string> folders;
        std::vector<std::string> kept;
        FileResult failed;
        for (auto index = begin; index < end && failed; ++index) {
            const auto& [name, kind] = (*entries)[index];
            switch (takeEntry(folder.get(), level.facts, name.c_str(), kind, rule, failed)) {
            case Outcome::Folder:
                folders.push_back(name);
                break;
            case Outcome::Kept:
                kept.push_back(std::string(path).append(1, '/').append(name));
                break;
            case Outcome::Gone:
            case Outcome::Failed:
                break;
            }
        }
        const std::scoped_lock lock(gathering);
        if (first && !failed)
            first = failed;
        level.folders.insert(level.folders.end(), folders.begin(), folders.end());
        level.keeps = level.keeps || !kept.empty();
        left.insert(left.end(), kept.begin(), kept.end());
    });
    return first;
}

// The name of the open item in the folder where it lies now, which an exchange of names may have changed.
std::string currentName(const FileDescriptor& item) {
    std::error_code error;
    const auto path = std::filesystem::read_symlink(item.ownPath(), error);
    return error ? std::string() : path.filename().string();
}

bool isRemoved(const FileDescriptor& item) {
    struct stat facts {};
    return ::fstat(item.get(), &facts) == 0 && facts.st_nlink == 0;
}

// Removes the emptied folder by its name, or by the one that an exchange of names in the held folder gave it meanwhile.
// Only an empty folder goes by a name, and the walk holds the removed one open to tell whether it was this one.
FileResult removeEmptied(int folder, const std::string& name, const FileDescriptor& item) {
    FileResult result;
    for (int look = 0; look < kMostLooksForName; ++look) {
        for (const auto& candidate : {name, currentName(item)}) {
            if (candidate.empty())
                continue;
            if (::unlinkat(folder, candidate.c_str(), AT_REMOVEDIR) == 0) {
                if (isRemoved(item))
                    return {};
                continue;
            }
            // Not empty: another account's item, or this one filled again since it was emptied.
            const int code = errno;
            result = failureAt(folder, candidate.c_str(), code);
            if (code != ENOTEMPTY && code != EEXIST && code != ENOENT && code != ENOTDIR)
                return result;
        }
        if (isRemoved(item))
            return {};
        std::this_thread::yield();
    }
    return result;
}

// Empties the judged folder through its descriptor, each folder below through its own, and removes each on the way back
// up unless something in it stays.
FileResult takeFolder(int held, const std::string& name, FileDescriptor opened, const Look& look, const Rule& rule,
                      std::vector<std::string>& left) {
    const auto item = opened.duplicate();
    if (!item)
        return walkFailure(errno);
    FolderTrail trail(std::move(opened));
    std::string path = name;
    std::vector<Level> levels(1);
    levels.back().facts = look.facts;
    levels.back().pathLength = path.size();
    if (const auto result = emptyAllButFolders(trail.current(), levels.back(), path, rule, left); !result)
        return result;
    while (true) {
        if (levels.back().folders.empty()) {
            const bool keeps = levels.back().keeps;
            levels.pop_back();
            if (levels.empty()) {
                if (keeps)
                    return kRefused;
                break;
            }
            const auto done = trail.name();
            trail.leave();
            const auto& above = trail.current();
            if (!above)
                return walkFailure(errno);
            if (keeps)
                levels.back().keeps = true;
            else if (::unlinkat(above.get(), done.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                return failureAt(above.get(), done.c_str());
            continue;
        }
        auto& level = levels.back();
        const auto next = std::move(level.folders.back());
        level.folders.pop_back();
        path.resize(level.pathLength);
        path += '/';
        path += next;
        const int here = trail.current().get();
        if (!trail.enter(next)) {
            // Swapped meanwhile for a link or a file, which is judged as that.
            const int code = errno;
            if (code == ENOENT)
                continue;
            FileResult failed;
            if (code != ELOOP && code != ENOTDIR)
                return failureAt(here, next.c_str(), code);
            const auto outcome = takeEntry(here, level.facts, next.c_str(), DT_UNKNOWN, rule, failed);
            if (outcome == Outcome::Failed)
                return failed;
            if (outcome == Outcome::Kept) {
                left.push_back(path);
                level.keeps = true;
            }
            continue;
        }
        Level inner;
        inner.pathLength = path.size();
        if (::fstat(trail.current().get(), &inner.facts) != 0)
            return walkFailure(errno);
        if (rule && !rule(inner.facts, level.facts)) {
            left.push_back(path);
            level.keeps = true;
            trail.leave();
            continue;
        }
        if (const auto result = emptyAllButFolders(trail.current(), inner, path, rule, left); !result)
            return result;
        levels.push_back(std::move(inner));
    }
    return removeEmptied(held, name, item);
}

// Whether the item at the name itself was refused or found not judged, before anything was changed, and whether it
// is a folder.
struct AtName {
    bool isRefused = false;
    bool isFolder = false;
};

// A single file costs one look and one unlink; a folder is opened, and looked at through its descriptor.
FileResult takeOnce(int folder, const struct stat& folderFacts, const std::string& name, const Judged& judged,
                    bool takesFolder, std::vector<std::string>& left, AtName& atName) {
    atName = {};
    const bool withIdentity = judged.identity.has_value();
    // An item that turns into another kind between the look and the act is looked at again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Look look;
        if (!lookAt(folder, name.c_str(), withIdentity, look))
            return walkFailure(errno);
        if (!S_ISDIR(look.facts.st_mode)) {
            if (const auto verdict = verdictOn(judged, look, folderFacts)) {
                atName.isRefused = true;
                return *verdict;
            }
            if (::unlinkat(folder, name.c_str(), 0) == 0)
                return {};
            if (errno == EISDIR)
                continue;
            return failureAt(folder, name.c_str());
        }
        if (!takesFolder)
            return {FileError::Other, EISDIR};
        auto opened = entry_acts::openAt(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        if (!opened) {
            if (errno == ELOOP || errno == ENOTDIR)
                continue;
            return failureAt(folder, name.c_str());
        }
        if (!lookAt(opened.get(), "", true, look))
            return walkFailure(errno);
        if (const auto verdict = verdictOn(judged, look, folderFacts)) {
            atName = {true, true};
            return *verdict;
        }
        return takeFolder(folder, name, std::move(opened), look, judged.rule, left);
    }
    return kNotJudged;
}

// Whether an account other than the caller may rename the folder's entries: the folder's owner may under the sticky
// bit too.
bool mayBeExchanged(const struct stat& folder) {
    return othersMayWrite(folder) || folder.st_uid != ::geteuid();
}

// The name is looked at again only while nothing has been changed, and only where another may exchange names.
FileResult takeAwayJudged(int folder, const struct stat& folderFacts, const std::string& name, const Judged& judged,
                          bool takesFolder, std::vector<std::string>* left) {
    std::vector<std::string> kept;
    AtName atName;
    auto result = takeOnce(folder, folderFacts, name, judged, takesFolder, kept, atName);
    if (atName.isRefused && mayBeExchanged(folderFacts)) {
        const auto start = std::chrono::steady_clock::now();
        for (int look = 1; atName.isRefused &&
                           (look < kMostLooksForName ||
                            (atName.isFolder && std::chrono::steady_clock::now() - start < kLongestLookForFolder));
             ++look) {
            std::this_thread::yield();
            result = takeOnce(folder, folderFacts, name, judged, takesFolder, kept, atName);
        }
    }
    if (atName.isRefused && result.error == FileError::Kept)
        kept.push_back(name);
    if (left)
        left->insert(left->end(), kept.begin(), kept.end());
    return result;
}

}  // namespace

bool othersMayWrite(const struct stat& folder) {
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0;
}

FileResult takeAway(int folder, const std::string& name, const Judged& judged, std::vector<std::string>* left) {
    struct stat facts {};
    if (::fstat(folder, &facts) != 0)
        return walkFailure(errno);
    return takeAway(folder, facts, name, judged, left);
}

FileResult takeAway(int folder, const struct stat& folderFacts, const std::string& name, const Judged& judged,
                    std::vector<std::string>* left) {
    return takeAwayJudged(folder, folderFacts, name, judged, true, left);
}

FileResult takeAwayUnlessFolder(int folder, const struct stat& folderFacts, const std::string& name,
                                const Judged& judged) {
    return takeAwayJudged(folder, folderFacts, name, judged, false, nullptr);
}

FileResult takeAway(const Place& place, const Judged& judged, std::vector<std::string>* left) {
    if (!left)
        return takeAway(place.folder(), place.name(), judged);
    std::vector<std::string> kept;
    const auto result = takeAway(place.folder(), place.name(), judged, &kept);
    const auto& path = place.path();
    const auto parent = path.substr(0, path.find_last_not_of('/') + 1 - place.name().size());
    for (const auto& below : kept)
        left->push_back(parent + below);
    return result;
}

FileResult setAside(int folder, const std::string& name, int toFolder, const std::string& hidden,
                    const Judged& judged) {
    if (!entry_acts::renameWithoutReplacing(folder, name.c_str(), toFolder, hidden.c_str()))
        return failureAt(folder, name.c_str());
    struct stat folderFacts {};
    const auto moved = entry_acts::openAt(toFolder, hidden.c_str(), O_PATH);
    Look look;
    if (moved && ::fstat(folder, &folderFacts) == 0 && lookAt(moved.get(), "", judged.identity.has_value(), look) &&
        !verdictOn(judged, look, folderFacts))
        return {};
    if (moved)
        entry_acts::renameWithoutReplacing(toFolder, hidden.c_str(), folder, name.c_str());
    return kNotJudged;
}

}  // namespace platform

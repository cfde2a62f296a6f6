// The one way to reach an item that other users may change. From a trusted folder the walk opens one component at a
// time by descriptor, without following a link and taking each folder only as a folder, and every act happens
// relative to the last descriptor. A folder swapped for a link between a check and an act therefore leads nowhere:
// a link in any component below the trusted folder fails the walk with ELOOP (ENOTDIR for a file on the way).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/ItemRemoval.h"

namespace platform {

// The folder that holds an item, open, and the item's name in it. The item itself need not exist.
class Place {
public:
    // `path` must be `trusted` itself or lie below it, judged by whole components; otherwise EXDEV. "." and ".."
    // components and a relative path are refused with EINVAL. The trusted folder is opened as given: its own links are
    // the machine's. The trusted folder itself is held by the folder around it. A failure leaves its reason in errno.
    static std::optional<Place> reach(const std::string& trusted, const std::string& path);

    // The same from the folder that the library trusts for `path` (trustedFolderFor below).
    static std::optional<Place> reach(const std::string& path);

    // Where a walk that fails stopped: the reason, and the owner of the last folder that it opened (-1 when it opened
    // none), which tells whether the folder that kept it out is the machine's or a user's.
    struct Stop {
        int code = 0;
        uid_t folderOwner = -1;
    };
    static std::optional<Place> reach(const std::string& trusted, const std::string& path, Stop& stop);

    int folder() const { return m_heldFolder ? m_heldFolder->get() : m_folder.get(); }
    const std::string& name() const { return m_name; }
    const std::string& path() const { return m_path; }

private:
    Place(FileDescriptor folder, std::string name, std::string path);
    Place(std::shared_ptr<const FileDescriptor> heldFolder, std::string name, std::string path);

    FileDescriptor m_folder;
    std::shared_ptr<const FileDescriptor> m_heldFolder;  // shared with a HeldFolders
    std::string m_name;
    std::string m_path;
};

// While one lives on a thread, a walk on that thread may start from a folder that one of its earlier walks reached, as
// long as that folder still lies at its path, rather than from the trusted folder. The folders are let go, and so
// their file systems, when the outermost one ends.
class WalkMemory {
public:
    WalkMemory();
    WalkMemory(const WalkMemory&) = delete;
    WalkMemory& operator=(const WalkMemory&) = delete;
    ~WalkMemory();
};

// While one lives on a thread, it stands in for a WalkMemory: each folder that a walk on that thread reaches is held
// open until the outermost one ends, and serves every later walk to it by the same user from the same trusted folder
// without a look at its path. An act relative to a folder that was reached without links cannot be redirected, yet the
// folder may meanwhile have been moved, or replaced at its path by a link or a mount; `misplaced` asks that once,
// before the caller records what it did there. For a call that acts on thousands of items in a few folders.
class HeldFolders {
public:
    HeldFolders();
    HeldFolders(const HeldFolders&) = delete;
    HeldFolders& operator=(const HeldFolders&) = delete;
    ~HeldFolders();

    // The path of a folder that no longer lies where a walk in the scope reached it; empty when each still does or
    // was removed.
    std::string misplaced() const;
};

// The folder that the library trusts for `path`: the root for a path below it, else "/"; "." for a relative path,
// which no walk takes (EINVAL).
std::string trustedFolderFor(const std::string& path);

// The name under which an item's next version is made beside it. It has the form of the hidden names that the next
// placement in the folder deletes once their process has ended, so that a kill in the midst of a copy leaves nothing
// for good, and needs no random source.
std::string draftName();

// Removes the drafts in the folder at `path` whose processes have ended, for a writer that replaces files there
// without a placement.
void removeDraftsOfEndedProcesses(const std::string& path);

// The class of a failure with the system's error number `code`. A walk that fails leaves its reason in errno.
FileResult walkFailure(int code);

// The folder at `path`, opened by the walk for reading its entries.
FileDescriptor openFolderBelow(const std::string& trusted, const std::string& path);

// Makes the missing folders of `path` below `trusted` with `mode`, never through a link. The folders made are
// given to `owner` when one is named (uid and gid; -1 keeps the maker's).
FileResult makeFoldersBelow(const std::string& trusted, const std::string& path, mode_t mode, uid_t owner = -1,
                            gid_t group = -1);

// Acts on what a walk reached. A copy writes under a temporary name beside its destination and renames into place,
// so that a killed or failed copy never leaves a cut item under the final name; what it wrote is removed when it
// fails. An existing destination is a failure, unless `replace`: then the finished copy takes its place in one step
// and the old item is removed afterwards, so that a failed copy leaves the old one whole.
FileResult copyItem(const Place& source, const Place& destination, bool replace = false);
// The same for a regular file that is open already, read from its beginning.
FileResult copyItem(const FileDescriptor& source, const Place& destination, bool replace = false);
// Never descends through a link: a link is removed as a link.
FileResult removeItem(const Place& place);

// Items to take away in one step each unless a folder, which stays (EISDIR): each is reached when it is added, from
// the folder that the library trusts for it, judged through the one door (ItemRemoval.h) when it goes, and those
// added go together on a few threads. Each place that waits holds its folder open, so only a few folders and items
// wait at a time.
class RemovalsUnlessFolders {
public:
    // True when those that wait are to go before any more is added.
    bool add(const std::string& path, const Judged& judged);

    // The results in the order of the items, which are let go: the failure of the walk for one that it did not reach,
    // Kept for one that its judge refused.
    std::vector<FileResult> removeAll();

private:
    static constexpr size_t kMostFoldersAtOnce = 32;
    static constexpr size_t kMostItemsAtOnce = 1024;
    // The removals in one folder take turns at its lock: beyond about four threads the others mostly wait for it.
    static constexpr size_t kItemsPerThread = 256;

    struct Waiting {
        std::optional<Place> place;
        Judged judged;
        size_t folder = 0;  // in m_folders
    };

    std::vector<Waiting> m_waiting;
    std::vector<FileResult> m_results;
    std::vector<std::pair<int, struct stat>> m_folders;  // each with its facts, looked at once
};
FileResult renameItem(const Place& from, const Place& to);
// Refuses a link (ELOOP) and a file with a second name (EMLINK), which may stand for one anywhere. With `recursive`
// the folder's content follows, and the walk stops at the first such item below, changing nothing beyond it.
// -1 keeps the owner or the group.
FileResult changeOwner(const Place& place, uid_t owner, gid_t group, bool recursive);
// Changes the item that it checked, through its descriptor, refusing a link and a file with a second name the same way.
FileResult setMode(const Place& place, mode_t mode);
// The same over the tree at the place: `folderMode` for its folders, `fileMode` for all else but links, which are
// passed over, each folder after its entries and through the descriptors by which the walk went down. A mode already
// in place (the set-id and sticky bits counting only when asked for) is left alone. A failure stops the walk and is
// told to `failedAt` with the path of each folder that it passes on its way up.
bool setModes(const Place& place, mode_t folderMode, mode_t fileMode,
              const std::function<void(const std::string&)>& failedAt);
// Lifts the flags, such as the lock, that the item carries beside its mode. False when there is no such item.
bool clearFlags(const Place& place);

// What lstat tells of the item itself.
std::optional<struct stat> factsOf(const Place& place);

// The names in the folder at the place, which must not be a link, without "." and "..".
std::optional<std::vector<std::string>> namesIn(const Place& place);

// A regular file's content; a link or anything else is refused.
std::optional<std::string> readFile(const Place& place);

// The one way to replace a file's content: through a temporary file beside it and a rename, so that a failure or a
// crash leaves the earlier content whole. A regular file that is replaced hands on its mode and, where the process
// may, its owner; a new one gets `mode` less the umask. A link there is replaced, not followed.
FileResult replaceFile(const Place& place, std::string_view content, mode_t mode = 0666);

}  // namespace platform

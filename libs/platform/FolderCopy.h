// Copies many files between two folders with one walk to each. Both folders are reached once, one component at a time
// without following a link, and held open; every file is then opened and made relative to those descriptors, so that
// no check is repeated per file and a folder swapped for a link afterwards receives nothing elsewhere.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/Accounts.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/ItemIdentity.h"

namespace platform {

// A folder reached by the walk and held open for the life of the object.
class HeldFolder {
public:
    // `path` must be `trusted` itself or lie below it, as for Place::reach; a failure leaves its reason in errno.
    static std::optional<HeldFolder> reach(const std::string& trusted, const std::string& path);
    // The same from the folder that the library trusts for `path`.
    static std::optional<HeldFolder> reach(const std::string& path);

    // A folder inside this one, taken only as a folder and never through a link.
    std::optional<HeldFolder> open(const std::string& name) const;
    // Makes the folder `name` inside this one with `mode` (whatever the umask) and holds it. An existing item is
    // EEXIST.
    std::optional<HeldFolder> make(const std::string& name, mode_t mode) const;

    // The names of its entries, without "." and "..".
    std::optional<std::vector<std::string>> names() const;
    // Those of the folders among them, links not counted.
    std::optional<std::vector<std::string>> folderNames() const;

    // Gives the entry `from` the name `to` in this folder. Nothing is replaced: an entry named `to` is EEXIST, also
    // where the file system cannot rename without replacing and only a look comes first.
    FileResult rename(const std::string& from, const std::string& to) const;

    // Gives the entry `name` of this folder the name `newName` in `destination`, which must lie on the same mount of
    // the file system (EXDEV otherwise), without replacing anything there (EEXIST).
    FileResult moveTo(const std::string& name, const HeldFolder& destination, const std::string& newName) const;

    // Whether the process may add entries to this folder and take them away, as the system judges it now.
    bool mayChange() const;

    // Removes the file or link `name` of this folder; a missing one is success.
    FileResult remove(const std::string& name) const;

    int get() const { return m_folder.get(); }
    const std::string& path() const { return m_path; }

    // Whether `path` still leads to this very folder, walked afresh: what a call checks once before it records what it
    // placed there.
    bool isStillAt() const;
    // Whether both stand for the very same folder, open or let go.
    bool isSameAs(const HeldFolder& other) const { return m_identity == other.m_identity; }
    // Whether both lie on one file system, where an item can move from one to the other by a rename.
    bool sharesFileSystemWith(const HeldFolder& other) const { return m_identity.first == other.m_identity.first; }

    // Lets the descriptor go, so that a call that holds many folders keeps few open; isStillAt() still tells whether
    // the folder lies at its path, and reopen() takes it again only when it does.
    void close() { m_folder.close(); }
    bool isOpen() const { return static_cast<bool>(m_folder); }
    bool reopen();

private:
    HeldFolder(FileDescriptor folder, std::string path);

    std::optional<std::vector<std::string>> namesOf(bool onlyFolders) const;

    FileDescriptor m_folder;
    std::string m_path;
    std::pair<dev_t, ino_t> m_identity{};
};

// A link of a tree: its path below the tree's folder, and what it says.
struct LinkInTree {
    std::string path;
    std::string target;
};

// The links in the tree of the folder, none followed; nothing when a folder of the tree cannot be listed. Only the
// folders are looked at one by one, where the file system tells each entry's kind in the listing.
std::optional<std::vector<LinkInTree>> linksIn(const HeldFolder& folder);

// What a tree must hold to be moved whole: exactly these folders and files, by their paths below its top, all on the
// top's file system. Each folder, the top too, has `folderMode`; each file is a regular file with `fileMode` and no
// second name.
struct TreeShape {
    std::unordered_set<std::string_view> folders;
    std::unordered_set<std::string_view> files;
    mode_t folderMode = 0;
    mode_t fileMode = 0;
};

// Whether the tree has that shape: a link, a device, a missing or an extra entry, another mode or a mount inside it
// gives false, as does a folder that cannot be listed. Only the files are looked at one by one.
bool hasShape(const HeldFolder& top, const TreeShape& shape);

// A name that can only stand for an entry of the folder itself: not empty, not "." or "..", no "/" and no NUL, and
// no longer than a file system takes.
bool isPlainName(std::string_view name);

// One item to copy, under the same plain name on both sides, and the mode that the copy gets (links have none).
struct FileToCopy {
    std::string name;
    mode_t mode = 0;
    // The source is the caller's own and is not needed afterwards: where both folders lie on one file system it is
    // renamed into the destination, with the same mode, instead of written a second time.
    bool isMoved = false;
    // With isMoved: the caller has just found the source a regular file with one name and with the mode that a copy
    // gets, in a folder that only it writes, so that the move takes it without a look of its own.
    bool isSeen = false;
};

// How a copy reaches its name.
enum class Staging {
    // The destination is visible: each file is written unnamed and linked in at the end, or, where the file system
    // cannot, written under a hidden name of the form that the next placement clears after a kill, then renamed.
    Unnamed,
    // The destination is itself a folder under a hidden name that the caller renames into place once it is whole:
    // each file is written under its own name at once.
    Direct,
};

// A copy made on a user's behalf by a process that has more rights: each source is opened with that user's rights, and
// must be a regular file with no second name, checked on the descriptor that is then read, or a link, which is copied
// as a link. A copy's mode is no wider than its source's. The files are written unnamed, whatever the staging, and
// nothing is moved. The callbacks may run on a thread other than the caller's, one at a time, and all before
// copyFiles() returns.
struct OnBehalf {
    FileUser user;
    // Where set, told of each group of files that the copy has written, with their identities, before any of them
    // takes its name, so that the caller can record what it places before anyone sees it; a link has its name
    // already. False stops the copy and leaves errno.
    std::function<bool(std::span<const FileToCopy>, std::span<const ItemIdentity>)> beforeNamed;
    // Where set, told of the files that beforeNamed was told of and that then get no name, since the copy failed
    // before them: a group is told while the one before it is named.
    std::function<void(std::span<const FileToCopy>)> notNamed;
};

// A user's file that the user no longer needs becomes the process's own, with `mode` and without extended attributes,
// where nobody else can write into it any more: afterwards the user may no longer open it for writing, and a write
// lease, which the system grants only while no other descriptor of the file is open, shows that nobody holds it open
// from before. It must still have one name and no set-id bit. Where anything fails, it gets its owner and mode back
// (`facts`, as they were) and false is returned.
bool takeUsersFile(int descriptor, const struct stat& facts, mode_t mode);

// Gives an item its owner and mode back as `facts` had them.
void giveBack(int descriptor, const struct stat& facts);

// The mount that the open item lies on; a file is linked or renamed only within one mount.
std::optional<std::uint64_t> mountOf(int descriptor);

// The user may take the names of its items away from the folder: it may write the folder, and no sticky bit keeps the
// names of items that are no longer the user's.
bool mayTakeNamesAway(const HeldFolder& folder, const FileUser& user);

// Copies each named regular file or link of `source` into `destination`, in order. Nothing is replaced: a name that
// exists there fails with EEXIST. Anything else, a folder among them, fails with EINVAL. The first failure stops the
// copy; what it wrote of that file is removed, and `placed` counts the files before it, which stay. The file's content,
// its times and `mode` (the set-id bits dropped) are set through the descriptor that wrote it. A file that is moved
// keeps its times and is already whole when it takes its name, in either staging.
FileResult copyFiles(const HeldFolder& source, const HeldFolder& destination, std::span<const FileToCopy> files,
                     Staging staging, size_t& placed, const OnBehalf* onBehalf = nullptr);

}  // namespace platform

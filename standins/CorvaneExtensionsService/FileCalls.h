// The helper's file work. It reaches only what lies below the root: from the root one component at a time, never
// through a link, and it acts in the folder that it reached, so that a folder swapped for a link after the look
// leads nowhere. What fails or is refused throws a std::exception that says why.
//
// For an account other than the superuser, and other than the helper's own, it works with that account's rights
// and its own together: it reaches every path and opens every item that it reads or changes with the account's
// rights, and writes with its own. It makes items only in its places, and takes away, writes over or changes only
// what it placed for that account, which it records (PlacedRecord.h) with the extension that the request names.
#pragma once

#include <string>
#include <vector>

#include "platform/Accounts.h"
#include "platform/FolderCopy.h"

namespace helper {

// Whom a request is for: the process at the other end of the socket, and the extension that its request names, if any.
struct Peer {
    platform::FileUser user;
    std::string extension;
};

// These never follow a final link.
bool exists(const std::string& path);
bool isFile(const std::string& path);
bool isFolder(const std::string& path);
bool isLink(const std::string& path);
bool isEmptyFolder(const std::string& path);

// These two trim their paths, as the library does before it tries by itself. A copy replaces its destination, and
// deleting what is not there succeeds. For an account, a copy reads only what the account may read, a regular file
// only where it has no second name, and gets no wider mode than its source, never one that others may write; it
// replaces only a file or link that the helper placed for the account, or one that it placed for another account's
// same extension with the very content that the copy would have, which it then counts as placed for this one too. A
// delete leaves what another account still uses, and takes a folder away only once it is empty: of what the folder
// holds, only what was placed for the account goes.
void copyItem(const Peer& peer, const std::string& source, const std::string& destination);
void deleteItem(const Peer& peer, const std::string& path);

// Copies the named files and links of one folder into another, each with its mode; with `makesFolder` the destination,
// which must not exist, is made first with mode 0755, and so are the folders missing on its way. Each folder is reached
// once and each name must be one plain component. Nothing is replaced, but for an account what copyItem replaces. A
// copy that fails takes away all that it placed, the folders that it made with it.
void copyFiles(const Peer& peer, const std::string& sourceFolder, const std::string& destinationFolder,
               const std::vector<platform::FileToCopy>& files, bool makesFolder);

// A tree that an account hands over whole: the paths below its top, folders before what they hold, and the mode of
// every file.
struct TreeToPlace {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    mode_t fileMode = 0;
};

// The folder `source`, which its owner no longer needs, becomes the new folder `destination`. For an account, the
// folder and all in it must be the account's own, exactly the tree's folders and regular files with one name each, on
// the destination's mount, in a folder from which the account may take it away, and open to nobody's writes. The
// helper records each item under both the name `stage` beside the destination and its own path, moves the folder to
// `stage`, makes each item its own (a file as copyFiles() takes an account's file), each folder with mode 0755 and
// each file with the tree's mode, and only then gives it its name. Anything else fails and leaves the folder where and
// as it was, under a draft name beside its own where the account took that meanwhile. For the superuser and the
// helper's own user, the folder is only renamed.
void placeTree(const Peer& peer, const std::string& source, const std::string& destination, const std::string& stage,
               const TreeToPlace& tree);

// For an account, an item that another account still uses keeps its name for it and gets the new one beside it.
void renameItem(const Peer& peer, const std::string& source, const std::string& destination);
void createFolders(const Peer& peer, const std::string& path);

// These refuse a symbolic link and a file with a second hard link.
void addExecPermission(const Peer& peer, const std::string& path);
void grantFullAccess(const Peer& peer, const std::string& path);
void takeOwnership(const Peer& peer, const std::string& path);

}  // namespace helper

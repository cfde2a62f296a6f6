// Whole items (a file, a link, or a folder with all that is in it) and their flags. Links are never followed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace platform {

class FileDescriptor;

// Why a copy or a removal failed. Kept: the item, or something in it, is not the caller's to take, and stays.
enum class FileError { None, Locked, AccessDenied, Exists, NotFound, Other, Kept };

struct FileResult {
    FileError error = FileError::None;
    int code = 0;  // the system's error number

    explicit operator bool() const { return error == FileError::None; }
};

// The acts on paths below reach them with the walk of PathWalk.h from the root, or from "/" for a path outside it,
// so that a link in any component but the last fails them.

// Copies an item with its permission bits and modification times; links stay links. The copy is made under a
// temporary name beside the destination and renamed into place, so that a copy that fails or is killed leaves
// nothing under the final name. Nothing is merged: an existing destination is a failure, unless `replace`, which
// puts the finished copy in its place and then removes the old item. A destination inside the source fails.
FileResult copyItem(const std::string& source, const std::string& destination, bool replace = false);
// The same for a regular file that is open already, read from its beginning.
FileResult copyItem(const FileDescriptor& source, const std::string& destination, bool replace = false);

// Never descends through a link: a link is removed as a link.
FileResult removeItem(const std::string& path);

// Makes the folder and its missing parents with `mode` less the umask.
FileResult makeFolders(const std::string& path, mode_t mode = ACCESSPERMS);

// Where an item is or would be: its absolute path with the links in those of its parents that exist resolved.
std::string placeOf(const std::string& path);

// The same, but a link at the path itself is followed too when it leads somewhere.
std::string targetOf(const std::string& path);

// Whether removing `destination` would take with it `source`, a part of it, or what it links to.
bool overlaps(const std::string& source, const std::string& destination);

// Sets the mode of the path itself. A link has no mode to set and fails.
bool setModeWithoutFollowing(const std::string& path, mode_t mode);

// Lifts the flags, such as the lock, that an item carries beside its mode. False when there is no such item.
bool clearFileFlags(const std::string& path);

// Packages and hosts come from a disk that ignores letter case. This joins `relativePath` to `folder`, taking each
// component as it is written when that exists, else as the folder spells it, else again as it is written.
std::string resolveIgnoringCase(const std::string& folder, const std::string& relativePath);

}  // namespace platform

// Whole items (a file, a link, or a folder with all that is in it) and their flags. Links are never followed.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// Why a copy or a removal failed.
enum class FileError { None, Locked, AccessDenied, Exists, NotFound, Other };

struct FileResult {
    FileError error = FileError::None;
    int code = 0;  // the system's error number

    explicit operator bool() const { return error == FileError::None; }
};

// Copies an item with its permission bits and modification times; links stay links. Nothing is merged or
// overwritten: an existing destination is a failure, and so is one inside the source. A copy that fails half-way
// leaves no cut file, but may leave part of a folder.
FileResult copyItem(const std::string& source, const std::string& destination);

FileResult removeItem(const std::string& path);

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

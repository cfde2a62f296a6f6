// Files, links and folders by their paths. A failure throws through PosixError, a null argument WexaNullPtr.
#pragma once

namespace wexafoundation {

class IWexaData;
class IWexaDate;
class IWexaMutableList;
class IWexaString;

namespace IWexaFile {

// "/"
extern IWexaString* const kSeparator;

// These follow links. Exists and IsDirectory answer false for a missing entry.
bool Exists(const IWexaString* path);
bool IsDirectory(const IWexaString* path);
IWexaDate* ModDate(const IWexaString* path);

// The whole of a file below 2 GiB. A lock is advisory, is waited for, and covers the whole reading or writing.
IWexaData* Read(const IWexaString* path, bool shareLock);
void Write(const IWexaString* path, const IWexaData* data, bool exclusiveLock);

void Hardlink(const IWexaString* existing, const IWexaString* link);
void Rename(const IWexaString* oldPath, const IWexaString* newPath);
void Delete(const IWexaString* path);
// Answers false instead of throwing.
bool TryDelete(const IWexaString* path);

// A junction is a symbolic link. It is made to the fully resolved target, which must exist.
void Junction(const IWexaString* target, const IWexaString* link);
IWexaString* ReadJunction(const IWexaString* path);
// Answers false instead of throwing.
bool IsJunction(const IWexaString* path);
void RemoveJunction(const IWexaString* path);

void MkDir(const IWexaString* path);
// Also makes the missing parents, and accepts a folder that is there.
void MkDirs(const IWexaString* path);
// The names of a folder's entries, in no particular order.
IWexaMutableList* ListChildren(const IWexaString* path);

}  // namespace IWexaFile
}  // namespace wexafoundation

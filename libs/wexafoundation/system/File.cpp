#include "wexafoundation/system/File.h"

#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <limits>
#include <memory>

#include "platform/FileDescriptor.h"
#include "wexafoundation/collections/List.h"
#include "wexafoundation/system/Date.h"
#include "wexafoundation/system/Posix.h"
#include "wexafoundation/values/Data.h"

namespace wexafoundation::IWexaFile {
namespace {

// The process's umask narrows it.
constexpr mode_t kNewMode = 0777;
constexpr off_t kLargestFile = std::numeric_limits<int32_t>::max();

const char* Text(const IWexaString* path) {
    return WexaAssert::NotNull(path)->UTF8String();
}

void MakeParents(const std::string& path) {
    const size_t lastName = path.find_last_not_of('/');
    for (size_t slash = path.find('/', path.find_first_not_of('/')); slash < lastName;
         slash = path.find('/', slash + 1)) {
        const auto parent = path.substr(0, slash);
        if (::mkdir(parent.c_str(), kNewMode) != 0 && errno != EEXIST)
            PosixError::Throw(errno, "mkdir('%s') failed", parent.c_str());
    }
}

}  // namespace

IWexaString* const kSeparator = Literal("/");

bool Exists(const IWexaString* path) {
    return Posix::Exists(Text(path));
}

bool IsDirectory(const IWexaString* path) {
    struct stat status {};
    if (::stat(Text(path), &status) != 0 && errno != ENOENT)
        PosixError::Throw(errno, "stat('%@') failed", path);
    return S_ISDIR(status.st_mode);
}

IWexaDate* ModDate(const IWexaString* path) {
    return IWexaDate::Date(Posix::TimeSpec(Posix::Stat(Text(path)).st_mtim));
}

IWexaData* Read(const IWexaString* path, bool shareLock) {
    const platform::FileDescriptor file(Posix::Open(Text(path), O_RDONLY, kNewMode));
    if (shareLock)
        Posix::FLock(file.get(), LOCK_SH);
    const off_t size = Posix::Fstat(file.get()).st_size;
    if (size > kLargestFile)
        IWexaException::Throw("File '%@' too large (size=%lld)", path, static_cast<long long>(size));

    WexaDataBuilder content(size);
    off_t length = 0;
    while (length < size) {
        const ssize_t count = Posix::Read(file.get(), content.Buffer() + length, size - length);
        if (count == 0)
            break;
        length += count;
    }
    return content.ToData(length);
}

void Write(const IWexaString* path, const IWexaData* data, bool exclusiveLock) {
    const std::string_view bytes(reinterpret_cast<const char*>(WexaAssert::NotNull(data)->BytePtr()), data->Length());
    // Whoever holds the lock must still find the old content, so it is cut only afterwards.
    platform::FileDescriptor file(
        Posix::Open(Text(path), O_WRONLY | O_CREAT | (exclusiveLock ? 0 : O_TRUNC), kNewMode));
    if (exclusiveLock) {
        Posix::FLock(file.get(), LOCK_EX);
        Posix::Ftruncate(file.get(), 0);
    }
    if (!file.writeAll(bytes))
        PosixError::Throw("write");
    Posix::Close(file.release());
}

void Hardlink(const IWexaString* existing, const IWexaString* link) {
    Posix::Link(Text(existing), Text(link));
}

void Rename(const IWexaString* oldPath, const IWexaString* newPath) {
    Posix::Rename(Text(oldPath), Text(newPath));
}

void Delete(const IWexaString* path) {
    Posix::Unlink(Text(path));
}

bool TryDelete(const IWexaString* path) {
    return ::unlink(Text(path)) == 0;
}

void Junction(const IWexaString* target, const IWexaString* link) {
    const char* linkPath = Text(link);
    const auto resolved = Posix::Realpath(Text(target));
    Posix::Stat(resolved.c_str());
    Posix::Symlink(resolved.c_str(), linkPath);
}

IWexaString* ReadJunction(const IWexaString* path) {
    std::array<char, Posix::kPathCapacity> target;
    return IWexaString::UTF8String(target.data(), Posix::Readlink(Text(path), target.data(), target.size()));
}

bool IsJunction(const IWexaString* path) {
    struct stat status {};
    return ::lstat(Text(path), &status) == 0 && S_ISLNK(status.st_mode);
}

void RemoveJunction(const IWexaString* path) {
    Delete(path);
}

void MkDir(const IWexaString* path) {
    Posix::Mkdir(Text(path), kNewMode);
}

void MkDirs(const IWexaString* path) {
    if (IsDirectory(path))
        return;
    MakeParents(Posix::Makepath(path));
    MkDir(path);
}

IWexaMutableList* ListChildren(const IWexaString* path) {
    auto folder = Posix::Makepath(path);
    if (!IsDirectory(path))
        PosixError::Throw(ENOTDIR, "ListChildren: '%s' is not a directory", folder.c_str());

    // The working folder is the host's, and stays where it is.
    const std::array<char*, 2> roots{folder.data(), nullptr};
    const std::unique_ptr<FTS, int (*)(FTS*)> walk(
        Posix::Fts_open(roots.data(), FTS_COMFOLLOW | FTS_PHYSICAL | FTS_NOCHDIR, nullptr), ::fts_close);
    Posix::Fts_read(walk.get());

    auto* names = IWexaMutableList::List(0);
    for (const FTSENT* child = Posix::Fts_children(walk.get(), FTS_NAMEONLY); child; child = child->fts_link)
        names->Add(IWexaString::UTF8String(child->fts_name));
    return names;
}

}  // namespace wexafoundation::IWexaFile

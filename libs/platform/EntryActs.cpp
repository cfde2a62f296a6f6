#include "platform/EntryActs.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>

namespace platform::entry_acts {

FileDescriptor openAt(int folder, const char* name, int flags, mode_t mode) {
    return FileDescriptor(
        retryOnInterrupt([&] { return ::openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC, mode); }));
}

std::optional<std::string> linkTarget(int folder, const char* name) {
    std::array<char, PATH_MAX + 1> target{};
    const auto length = ::readlinkat(folder, name, target.data(), PATH_MAX);
    if (length < 0)
        return std::nullopt;
    return std::string(target.data(), static_cast<size_t>(length));
}

bool setModeAndTimes(const FileDescriptor& copy, mode_t mode, const struct stat& facts) {
    const std::array times{facts.st_atim, facts.st_mtim};
    return ::fchmod(copy.get(), mode & ACCESSPERMS) == 0 && ::futimens(copy.get(), times.data()) == 0;
}

bool renameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to) {
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    struct stat facts {};
    if (::fstatat(toFolder, to, &facts, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromFolder, from, toFolder, to) == 0;
}

}  // namespace platform::entry_acts

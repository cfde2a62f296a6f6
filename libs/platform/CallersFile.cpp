#include "platform/CallersFile.h"

#include <sys/stat.h>

#include <filesystem>

namespace platform {

std::string absoluteFromHere(const std::string& path) {
    std::error_code error;
    auto absolute = path.empty() ? path : std::filesystem::absolute(path, error).string();
    return error ? path : absolute;
}

std::optional<CallersFile> CallersFile::open(const std::string& path) {
    auto absolute = absoluteFromHere(path);
    auto file = FileDescriptor::open(absolute, O_RDONLY | O_NONBLOCK);
    struct stat facts {};
    if (!file || ::fstat(file.get(), &facts) != 0)
        return std::nullopt;
    if (!S_ISREG(facts.st_mode)) {
        errno = S_ISDIR(facts.st_mode) ? EISDIR : EINVAL;
        return std::nullopt;
    }
    // Reads of a regular file never wait, so the flag only kept the open from waiting for a pipe.
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return CallersFile(path, std::move(absolute), std::move(file));
}

std::string CallersFile::resolvedPath() const {
    std::error_code error;
    auto path = std::filesystem::read_symlink(ownPath(), error).string();
    return error || !path.starts_with('/') || path.ends_with(" (deleted)") ? std::string() : path;
}

}  // namespace platform

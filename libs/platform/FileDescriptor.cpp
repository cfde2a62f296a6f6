#include "platform/FileDescriptor.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace platform {
namespace {

// Hands each block up to the end of the input to `take`, until that answers false.
template <typename Take>
bool forEachBlock(const FileDescriptor& input, Take take) {
    std::array<char, 32 * 1024> block;
    while (true) {
        const auto count = input.read(block.data(), block.size());
        if (count <= 0)
            return count == 0;
        if (!take(std::string_view(block.data(), static_cast<size_t>(count))))
            return false;
    }
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    FileDescriptor former(std::exchange(m_descriptor, other.release()));
    return *this;
}

FileDescriptor::~FileDescriptor() {
    const int callersError = errno;
    close();
    errno = callersError;
}

FileDescriptor FileDescriptor::open(const std::string& path, int flags, mode_t mode) {
    return FileDescriptor(retryOnInterrupt([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); }));
}

FileDescriptor FileDescriptor::duplicate() const {
    return FileDescriptor(m_descriptor < 0 ? -1 : ::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0));
}

bool FileDescriptor::close() {
    return m_descriptor < 0 || ::close(release()) == 0;
}

ssize_t FileDescriptor::read(void* buffer, size_t size) const {
    return retryOnInterrupt([&] { return ::read(m_descriptor, buffer, size); });
}

std::optional<std::string> FileDescriptor::readToEnd() const {
    std::string content;
    const bool complete = forEachBlock(*this, [&](std::string_view block) {
        content += block;
        return true;
    });
    return complete ? std::optional(std::move(content)) : std::nullopt;
}

std::optional<std::string> FileDescriptor::readToEnd(size_t maxSize) const {
    std::string content;
    const bool complete = forEachBlock(*this, [&](std::string_view block) {
        if (block.size() > maxSize - content.size()) {
            errno = EFBIG;
            return false;
        }
        content += block;
        return true;
    });
    return complete ? std::optional(std::move(content)) : std::nullopt;
}

bool FileDescriptor::writeAll(std::string_view bytes) const {
    while (!bytes.empty()) {
        const auto count = retryOnInterrupt([&] { return ::write(m_descriptor, bytes.data(), bytes.size()); });
        if (count < 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

std::string FileDescriptor::ownPath() const {
    return "/proc/self/fd/" + std::to_string(m_descriptor);
}

bool FileDescriptor::setMode(mode_t mode) const {
    return ::chmod(ownPath().c_str(), mode) == 0;
}

bool FileDescriptor::copyTo(const FileDescriptor& destination) const {
    // The kernel copies between regular files by itself. The plain loop takes over wherever that stops, and is
    // the one to tell the end from a failure.
    constexpr size_t kLargestStep = 1 << 30;
    while (::copy_file_range(m_descriptor, nullptr, destination.get(), nullptr, kLargestStep, 0) > 0) {
    }
    return forEachBlock(*this, [&](std::string_view block) { return destination.writeAll(block); });
}

bool FileDescriptor::avoidCaching() const {
    errno = ::posix_fadvise(m_descriptor, 0, 0, POSIX_FADV_NOREUSE);
    return errno == 0;
}

std::optional<std::string> readFile(const std::string& path) {
    const auto file = FileDescriptor::open(path, O_RDONLY);
    return file ? file.readToEnd() : std::nullopt;
}

bool writeNewFile(const std::string& path, std::string_view content, mode_t mode) {
    auto file = FileDescriptor::open(path, O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (!file)
        return false;
    if (file.writeAll(content) && ::fchmod(file.get(), mode) == 0 && file.close())
        return true;
    const int reason = errno;
    ::unlink(path.c_str());
    errno = reason;
    return false;
}

FileDescriptor regularFileOnly(FileDescriptor file, off_t maxSize, struct stat* facts) {
    struct stat own {};
    auto& checked = facts ? *facts : own;
    if (!file || ::fstat(file.get(), &checked) != 0)
        return {};
    if (!S_ISREG(checked.st_mode)) {
        errno = S_ISDIR(checked.st_mode) ? EISDIR : S_ISLNK(checked.st_mode) ? ELOOP : EINVAL;
        return {};
    }
    if (checked.st_size > maxSize) {
        errno = EFBIG;
        return {};
    }
    return file;
}

FileDescriptor openRegularFile(const std::string& path, off_t maxSize, struct stat* facts) {
    return regularFileOnly(FileDescriptor::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK), maxSize, facts);
}

std::optional<std::string> readRegularFile(const std::string& path, size_t maxSize) {
    const auto file = openRegularFile(path, static_cast<off_t>(std::min<size_t>(maxSize, kAnySize)));
    return file ? file.readToEnd(maxSize) : std::nullopt;
}

std::optional<std::vector<ListedEntry>> listFolder(const FileDescriptor& folder) {
    std::vector<ListedEntry> entries;
    alignas(dirent64) std::array<char, 32768> buffer{};
    for (;;) {
        const auto bytes = retryOnInterrupt([&] { return ::getdents64(folder.get(), buffer.data(), buffer.size()); });
        if (bytes < 0)
            return std::nullopt;
        if (bytes == 0)
            return entries;
        for (ssize_t at = 0; at < bytes;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += entry->d_reclen;
            if (const std::string_view name = entry->d_name; name != "." && name != "..")
                entries.push_back({std::string(name), entry->d_type});
        }
    }
}

}  // namespace platform

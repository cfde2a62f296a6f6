// Descriptors that close themselves, and reads and writes that go on to the end. A failure leaves errno set.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_descriptor(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor();

    // open(2), always close-on-exec.
    static FileDescriptor open(const std::string& path, int flags, mode_t mode = 0666);

    // A second descriptor of the same open file, close-on-exec; an empty one when that fails.
    FileDescriptor duplicate() const;

    // A path that leads this process, and only this one, to the open item, whatever lies at its own path now. Opening
    // it gives an open file with an offset of its own.
    std::string ownPath() const;

    explicit operator bool() const { return m_descriptor >= 0; }
    int get() const { return m_descriptor; }
    int release() { return std::exchange(m_descriptor, -1); }

    // Closes now. False when the system reports a write that it could not finish.
    bool close();

    // One read of at most `size` bytes: their count, 0 at the end, -1 on failure.
    ssize_t read(void* buffer, size_t size) const;
    std::optional<std::string> readToEnd() const;
    bool writeAll(std::string_view bytes) const;

    // Writes all that is left to read here to `destination`.
    bool copyTo(const FileDescriptor& destination) const;

    // Tells the system that the file's content is not worth keeping in its cache.
    bool avoidCaching() const;

private:
    int m_descriptor = -1;
};

// The whole content of a file.
std::optional<std::string> readFile(const std::string& path);

// Repeats a system call for as long as a signal interrupts it.
template <typename Call>
auto retryOnInterrupt(Call call) {
    auto result = call();
    while (result == -1 && errno == EINTR)
        result = call();
    return result;
}

}  // namespace platform

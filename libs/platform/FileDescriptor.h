// Descriptors that close themselves, and reads and writes that go on to the end. A failure leaves errno set.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

    // Changes the open item's mode, also where it was opened only to stand for the item (O_PATH), which fchmod refuses.
    bool setMode(mode_t mode) const;

    explicit operator bool() const { return m_descriptor >= 0; }
    int get() const { return m_descriptor; }
    int release() { return std::exchange(m_descriptor, -1); }

    // Closes now. False when the system reports a write that it could not finish.
    bool close();

    // One read of at most `size` bytes: their count, 0 at the end, -1 on failure.
    ssize_t read(void* buffer, size_t size) const;
    std::optional<std::string> readToEnd() const;
    // The same, failing with EFBIG once more than `maxSize` bytes come.
    std::optional<std::string> readToEnd(size_t maxSize) const;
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

// An entry of a folder; its kind is DT_UNKNOWN where the file system does not tell it in the listing.
struct ListedEntry {
    std::string name;
    unsigned char kind;
};

// The entries of a folder, without "." and "..", read straight from a descriptor that it moves to the listing's end.
// The descriptor must be open for reading, not only as a path.
std::optional<std::vector<ListedEntry>> listFolder(const FileDescriptor& folder);

// Makes a file that is not there yet, not even as a link, with `content`, and gives it `mode` whatever the umask
// through its descriptor before it is closed: a name swapped meanwhile never leads the mode elsewhere. A failure
// removes the name again.
bool writeNewFile(const std::string& path, std::string_view content, mode_t mode);

inline constexpr off_t kAnySize = std::numeric_limits<off_t>::max();

// Keeps `file`, opened without waiting for a writer, only when it is a regular file of at most `maxSize` bytes: a
// folder fails with EISDIR, a link with ELOOP, a FIFO, socket or device with EINVAL, a larger file with EFBIG.
// `facts` are those of the descriptor that is kept.
FileDescriptor regularFileOnly(FileDescriptor file, off_t maxSize = kAnySize, struct stat* facts = nullptr);

// Opens a file that others may put in place or replace, once: never through a link at its name, never waiting for a
// writer, and as regularFileOnly allows. What is checked is what is then read.
FileDescriptor openRegularFile(const std::string& path, off_t maxSize = kAnySize, struct stat* facts = nullptr);

// Its content, never more than `maxSize` bytes even while it grows.
std::optional<std::string> readRegularFile(const std::string& path, size_t maxSize);

// Repeats a system call for as long as a signal interrupts it.
template <typename Call>
auto retryOnInterrupt(Call call) {
    auto result = call();
    while (result == -1 && errno == EINTR)
        result = call();
    return result;
}

}  // namespace platform

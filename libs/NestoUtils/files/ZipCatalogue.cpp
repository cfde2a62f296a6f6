#include "NestoUtils/files/ZipCatalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/FileDescriptor.h"

namespace NestoUtils::Zip {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint16_t kZip64Field = 0x0001;
constexpr std::uint16_t kStored = 0;
constexpr std::uint32_t kWide32 = 0xffffffff;
constexpr std::uint16_t kWide16 = 0xffff;

constexpr size_t kEndSize = 22;
constexpr size_t kEnd64Size = 56;
constexpr size_t kLocatorSize = 20;
constexpr size_t kEntrySize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kLongestComment = 0xffff;

// Little-endian fields of a byte range, which the reader keeps; reading past its end makes it no longer good.
class Fields {
public:
    explicit Fields(std::string bytes) : m_bytes(std::move(bytes)) {}

    template <typename Number>
    Number at(size_t offset) {
        if (offset > m_bytes.size() || m_bytes.size() - offset < sizeof(Number)) {
            m_good = false;
            return 0;
        }
        Number value = 0;
        for (size_t i = sizeof(Number); i-- > 0;)
            value = static_cast<Number>((value << 8) | static_cast<unsigned char>(m_bytes[offset + i]));
        return value;
    }

    std::string sub(size_t offset, size_t size) {
        if (offset > m_bytes.size() || m_bytes.size() - offset < size) {
            m_good = false;
            return {};
        }
        return m_bytes.substr(offset, size);
    }

    bool good() const { return m_good; }

private:
    std::string m_bytes;
    bool m_good = true;
};

class Archive {
public:
    explicit Archive(const std::string& path) : m_file(platform::FileDescriptor::open(path, O_RDONLY | O_NONBLOCK)) {
        struct stat facts {};
        m_size = m_file && ::fstat(m_file.get(), &facts) == 0 && S_ISREG(facts.st_mode) ? facts.st_size : 0;
    }

    std::uint64_t size() const { return m_size; }

    // Empty when the range does not lie inside the file.
    std::string read(std::uint64_t offset, std::uint64_t size) const {
        if (offset > m_size || m_size - offset < size)
            return {};
        std::string bytes(size, '\0');
        for (std::uint64_t done = 0; done < size;) {
            const auto got = platform::retryOnInterrupt([&] {
                return ::pread(m_file.get(), bytes.data() + done, size - done, static_cast<off_t>(offset + done));
            });
            if (got <= 0)
                return {};
            done += got;
        }
        return bytes;
    }

private:
    platform::FileDescriptor m_file;
    std::uint64_t m_size = 0;
};

struct Directory {
    std::uint64_t entries = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t end = 0;  // where the directory's own records begin, past which no entry's data may run
};

std::optional<Directory> findDirectory(const Archive& archive) {
    if (archive.size() < kEndSize)
        return std::nullopt;
    const auto tailSize = std::min<std::uint64_t>(archive.size(), kEndSize + kLongestComment);
    const auto tailStart = archive.size() - tailSize;
    const auto tail = archive.read(tailStart, tailSize);
    for (size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
        Fields end(tail.substr(at, kEndSize));
        if (end.at<std::uint32_t>(0) != kEndSignature)
            continue;
        Directory found{end.at<std::uint16_t>(10), end.at<std::uint32_t>(16), end.at<std::uint32_t>(12),
                        tailStart + at};
        const bool isWide = found.entries == kWide16 || found.offset == kWide32 || found.size == kWide32;
        if (isWide && tailStart + at >= kLocatorSize) {
            Fields locator(archive.read(tailStart + at - kLocatorSize, kLocatorSize));
            if (locator.at<std::uint32_t>(0) != kEnd64LocatorSignature)
                return std::nullopt;
            const auto end64At = locator.at<std::uint64_t>(8);
            Fields end64(archive.read(end64At, kEnd64Size));
            if (end64.at<std::uint32_t>(0) != kEnd64Signature || !end64.good())
                return std::nullopt;
            found = {end64.at<std::uint64_t>(32), end64.at<std::uint64_t>(48), end64.at<std::uint64_t>(40), end64At};
        }
        if (found.offset > found.end || found.end - found.offset < found.size)
            return std::nullopt;
        return found;
    }
    return std::nullopt;
}

// The 64-bit values of an entry stand in its extra field, in this order, for those whose short field is full.
bool readWideSizes(Fields& extra, size_t extraSize, std::uint64_t& unpacked, std::uint64_t& packed,
                   std::uint64_t& localAt) {
    for (size_t at = 0; at + 4 <= extraSize;) {
        const auto id = extra.at<std::uint16_t>(at);
        const auto size = extra.at<std::uint16_t>(at + 2);
        if (id == kZip64Field) {
            size_t field = at + 4;
            for (auto* value : {&unpacked, &packed, &localAt}) {
                if (*value == kWide32) {
                    *value = extra.at<std::uint64_t>(field);
                    field += sizeof(std::uint64_t);
                }
            }
            return extra.good() && field <= at + 4 + size;
        }
        at += 4 + size;
    }
    return unpacked != kWide32 && packed != kWide32 && localAt != kWide32;
}

}  // namespace

std::optional<Catalogue> readCatalogue(const std::string& path) {
    const Archive archive(path);
    const auto directory = findDirectory(archive);
    if (!directory)
        return std::nullopt;
    const auto records = archive.read(directory->offset, directory->size);
    Catalogue catalogue{.isConsistent = records.size() == directory->size};
    Fields entry(records);
    size_t at = 0;
    const auto inconsistent = [&] {
        catalogue.isConsistent = false;
        return catalogue;
    };
    for (; catalogue.isConsistent && catalogue.entries < directory->entries; ++catalogue.entries) {
        if (entry.at<std::uint32_t>(at) != kEntrySignature)
            return inconsistent();
        const auto method = entry.at<std::uint16_t>(at + 10);
        std::uint64_t packed = entry.at<std::uint32_t>(at + 20);
        std::uint64_t unpacked = entry.at<std::uint32_t>(at + 24);
        const size_t nameSize = entry.at<std::uint16_t>(at + 28);
        const size_t extraSize = entry.at<std::uint16_t>(at + 30);
        const size_t commentSize = entry.at<std::uint16_t>(at + 32);
        std::uint64_t localAt = entry.at<std::uint32_t>(at + 42);
        Fields extra(entry.sub(at + kEntrySize + nameSize, extraSize));
        if (!entry.good() || !readWideSizes(extra, extraSize, unpacked, packed, localAt))
            return inconsistent();

        Fields local(archive.read(localAt, kLocalSize));
        const auto dataAt = localAt + kLocalSize + local.at<std::uint16_t>(26) + local.at<std::uint16_t>(28);
        const bool liesInside = local.good() && local.at<std::uint32_t>(0) == kLocalSignature &&
                                dataAt <= directory->offset && directory->offset - dataAt >= packed;
        if (!liesInside || (method == kStored && packed != unpacked) ||
            catalogue.unpackedBytes + unpacked < catalogue.unpackedBytes)
            return inconsistent();
        catalogue.unpackedBytes += unpacked;
        at += kEntrySize + nameSize + extraSize + commentSize;
    }
    return catalogue;
}

}  // namespace NestoUtils::Zip

#include "NestoUtils/files/ZipCatalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

#include <zlib.h>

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
// The tool looks for the end record in the last 66,000 bytes and the blocks of 8 KiB that they touch; looking a little
// further only finds what the tool would then refuse.
constexpr size_t kSearchedTail = 128 * 1024;

// Little-endian fields of a byte range, which the reader keeps or only looks at; reading past its end makes it no
// longer good.
class Fields {
public:
    explicit Fields(std::string bytes) : m_owned(std::move(bytes)), m_bytes(m_owned) {}
    explicit Fields(std::string_view bytes) : m_bytes(bytes) {}
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;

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
        return std::string(m_bytes.substr(offset, size));
    }

    bool good() const { return m_good; }

private:
    std::string m_owned;
    std::string_view m_bytes;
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
    bool isCounted = false;    // the end record gave up on the count without zip64 records, so the records tell it
    std::uint64_t offset = 0;  // of the first record in the file, past any prefix
    std::uint64_t size = 0;    // that the end record declares
    std::uint64_t end = 0;     // where the end records begin, past which neither the records nor any data may run
    std::uint64_t shift = 0;   // the length of a prefix, which every offset in the archive leaves out

    bool isInPlace() const { return size <= kMostDirectoryBytes && offset <= end && end - offset >= size; }
};

// The records between the directory's start and the end records, a block at a time, so that a catalogue holds no more
// of the file than a block and the largest record.
class Records {
public:
    Records(const Archive& archive, const Directory& directory)
        : m_archive(archive), m_start(directory.offset), m_size(directory.end - directory.offset) {}

    std::uint64_t size() const { return m_size; }

    // The bytes [at, at + size) of the directory, shorter where they would run past its end. A read that fails
    // gives nothing and makes the records no longer good.
    std::string_view bytes(std::uint64_t at, size_t size) {
        if (at > m_size)
            return {};
        size = static_cast<size_t>(std::min<std::uint64_t>(size, m_size - at));
        if (at < m_from || at - m_from > m_block.size() || m_block.size() - (at - m_from) < size) {
            m_from = at;
            m_block = m_archive.read(m_start + at, std::min<std::uint64_t>(std::max(kBlock, size), m_size - at));
            if (m_block.size() < size) {
                m_good = false;
                return {};
            }
        }
        return std::string_view(m_block).substr(at - m_from, size);
    }

    bool good() const { return m_good; }

private:
    static constexpr size_t kBlock = 1 << 20;

    const Archive& m_archive;
    const std::uint64_t m_start;
    const std::uint64_t m_size;
    std::uint64_t m_from = 0;
    std::string m_block;
    bool m_good = true;
};

// The zip64 end record that the locator before the end record points at; nothing without a locator.
std::optional<std::optional<Directory>> findWideDirectory(const Archive& archive, std::uint64_t endAt) {
    if (endAt < kLocatorSize)
        return std::nullopt;
    Fields locator(archive.read(endAt - kLocatorSize, kLocatorSize));
    if (locator.at<std::uint32_t>(0) != kEnd64LocatorSignature)
        return std::nullopt;
    const auto end64At = locator.at<std::uint64_t>(8);
    Fields end64(archive.read(end64At, kEnd64Size));
    if (end64.at<std::uint32_t>(0) != kEnd64Signature || !end64.good())
        return std::optional<Directory>();
    const auto offset = end64.at<std::uint64_t>(48);
    const auto size = end64.at<std::uint64_t>(40);
    return Directory{end64.at<std::uint64_t>(32), false, offset, size, end64At};
}

std::optional<Directory> findDirectory(const Archive& archive) {
    if (archive.size() < kEndSize)
        return std::nullopt;
    const auto tailSize = std::min<std::uint64_t>(archive.size(), kSearchedTail + kEndSize);
    const auto tailStart = archive.size() - tailSize;
    const auto tail = archive.read(tailStart, tailSize);
    for (size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
        if (Fields(tail.substr(at, 4)).at<std::uint32_t>(0) != kEndSignature)
            continue;
        Fields end(tail.substr(at, kEndSize));
        const auto endAt = tailStart + at;
        const std::uint64_t entries = end.at<std::uint16_t>(10);
        const std::uint64_t size = end.at<std::uint32_t>(12);
        const std::uint64_t offset = end.at<std::uint32_t>(16);
        const bool isPlaceWide = offset == kWide32 || size == kWide32;
        if (isPlaceWide || entries == kWide16) {
            if (auto wide = findWideDirectory(archive, endAt))
                return *wide;
            if (isPlaceWide)
                return std::nullopt;
        }
        if (size > endAt)
            return std::nullopt;
        // Where the directory ends up before the end record tells the length of a prefix, unless the records stand
        // where the end record says they do.
        Directory found{entries, entries == kWide16, offset, size, endAt};
        const auto start = endAt - size;
        if (start > offset && Fields(archive.read(start, 4)).at<std::uint32_t>(0) == kEntrySignature) {
            found.shift = start - offset;
            found.offset = start;
        }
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

EntryKind kindOf(std::string_view name, std::uint16_t madeBy, std::uint32_t attributes) {
    // The hosts whose attributes the tool reads as a Unix mode: VMS, Unix, Atari and BeOS.
    constexpr std::uint8_t kHostsWithUnixModes[] = {2, 3, 5, 16};
    constexpr int kHostShift = 8;
    constexpr int kModeShift = 16;
    if (name.ends_with('/'))
        return EntryKind::Folder;
    const bool hasUnixMode = std::ranges::count(kHostsWithUnixModes, madeBy >> kHostShift) != 0;
    return hasUnixMode && S_ISLNK(attributes >> kModeShift) ? EntryKind::Link : EntryKind::File;
}

}  // namespace

std::optional<Catalogue> readCatalogue(const std::string& path) {
    const Archive archive(path);
    const auto directory = findDirectory(archive);
    if (!directory)
        return std::nullopt;
    if (!directory->isInPlace())
        return Catalogue{.isConsistent = false, .isDirectoryInPlace = false};
    Catalogue catalogue;
    Records records(archive, *directory);
    std::uint64_t at = 0;
    std::uint64_t held = 0;  // by the entries read so far
    const auto inconsistent = [&] {
        catalogue.isConsistent = false;
        catalogue.declared = {};
        return catalogue;
    };
    for (; at < records.size(); ++catalogue.entries) {
        Fields head(records.bytes(at, kEntrySize));
        if (head.at<std::uint32_t>(0) != kEntrySignature)
            break;
        // The tool reads on past the size that the directory declares, but a catalogue stops at the bound.
        const size_t nameSize = head.at<std::uint16_t>(28);
        held += sizeof(Declared) + nameSize;
        if (at >= kMostDirectoryBytes || held > kMostDirectoryBytes) {
            catalogue.isDirectoryInPlace = false;
            return inconsistent();
        }
        const size_t extraSize = head.at<std::uint16_t>(30);
        const size_t commentSize = head.at<std::uint16_t>(32);
        Fields entry(records.bytes(at, kEntrySize + nameSize + extraSize + commentSize));
        const auto method = entry.at<std::uint16_t>(10);
        const auto checksum = entry.at<std::uint32_t>(16);
        std::uint64_t packed = entry.at<std::uint32_t>(20);
        std::uint64_t unpacked = entry.at<std::uint32_t>(24);
        std::uint64_t localAt = entry.at<std::uint32_t>(42);
        Fields extra(entry.sub(kEntrySize + nameSize, extraSize));
        if (!entry.good() || !readWideSizes(extra, extraSize, unpacked, packed, localAt) ||
            localAt > std::numeric_limits<std::uint64_t>::max() - directory->shift)
            return inconsistent();
        localAt += directory->shift;

        Fields local(archive.read(localAt, kLocalSize));
        const auto dataAt = localAt + kLocalSize + local.at<std::uint16_t>(26) + local.at<std::uint16_t>(28);
        const bool liesInside = local.good() && local.at<std::uint32_t>(0) == kLocalSignature &&
                                dataAt <= directory->offset && directory->offset - dataAt >= packed;
        if (!liesInside || (method == kStored && packed != unpacked) ||
            catalogue.unpackedBytes + unpacked < catalogue.unpackedBytes)
            return inconsistent();
        catalogue.unpackedBytes += unpacked;
        auto name = entry.sub(kEntrySize, nameSize);
        const auto kind = kindOf(name, entry.at<std::uint16_t>(4), entry.at<std::uint32_t>(38));
        catalogue.declared.push_back({unpacked, checksum, std::move(name), kind});
        at += kEntrySize + nameSize + extraSize + commentSize;
    }
    if (!records.good())
        return inconsistent();
    // The tool reads every record there is and holds their number against the end record's, which keeps only its
    // lowest 16 bits.
    constexpr std::uint64_t kShortCount = 0x10000;
    const bool isCountTrue =
        directory->isCounted || directory->entries == catalogue.entries ||
        (directory->entries < kShortCount && catalogue.entries % kShortCount == directory->entries);
    if (!isCountTrue)
        return inconsistent();
    return catalogue;
}

bool ContentCheck::closeWholeEntries() {
    while (m_good && m_entry < m_declared.size() && m_taken == m_declared[m_entry].bytes) {
        m_good = m_checksum == m_declared[m_entry].checksum && (!m_receiver || m_receiver->whole(m_entry));
        ++m_entry;
        m_taken = 0;
        m_checksum = 0;
    }
    return m_good;
}

// An entry is closed when the next bytes come or the content ends, so that a tool that fails on its own after printing
// what it could is not taken for content that lies.
bool ContentCheck::take(std::string_view bytes) {
    while (!bytes.empty() && closeWholeEntries()) {
        if (m_entry == m_declared.size())
            return m_good = false;
        const auto piece = bytes.substr(0, std::min<std::uint64_t>(bytes.size(), m_declared[m_entry].bytes - m_taken));
        m_checksum = ::crc32_z(m_checksum, reinterpret_cast<const Bytef*>(piece.data()), piece.size());
        m_taken += piece.size();
        bytes.remove_prefix(piece.size());
        if (m_receiver && !m_receiver->piece(m_entry, piece))
            m_good = false;
    }
    return m_good;
}

bool ContentCheck::finish() {
    return closeWholeEntries() && m_entry == m_declared.size();
}

}  // namespace NestoUtils::Zip

#include "NestoUtils/files/EmbeddedData.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <Poco/ByteOrder.h>

#include "platform/FileDescriptor.h"
#include "platform/PropertyList.h"

namespace NestoUtils::FileUtils {
namespace {

namespace trailer {
constexpr size_t kSize = 512;
constexpr size_t kXmlOffsetAt = 216;
constexpr size_t kXmlLengthAt = 224;
}  // namespace trailer

namespace universal {
constexpr uint32_t kMagic = 0xCAFEBABE;
constexpr size_t kFirstOffsetAt = 16;
}  // namespace universal

namespace thin {
constexpr uint32_t kMagic = 0xFEEDFACF;
constexpr size_t kCommandCountAt = 16;
constexpr size_t kCommandsAt = 32;
constexpr size_t kCommandSizeAt = 4;
constexpr size_t kNameSize = 16;
}  // namespace thin

namespace segment {
constexpr uint32_t kCommandType = 0x19;
constexpr size_t kNameAt = 8;
constexpr size_t kSectionCountAt = 64;
constexpr size_t kSectionsAt = 72;
}  // namespace segment

namespace section {
constexpr size_t kRecordSize = 80;
constexpr size_t kSizeAt = 40;
constexpr size_t kOffsetAt = 48;
}  // namespace section

// Bytes of a file. Reaching past their end throws std::out_of_range.
class Region {
public:
    Region() = default;
    explicit Region(std::string_view bytes) : m_bytes(bytes) {}

    size_t size() const { return m_bytes.size(); }
    Region from(uint64_t offset) const { return Region(m_bytes.substr(offset)); }

    std::string_view bytes(uint64_t offset, uint64_t length) const {
        const auto part = m_bytes.substr(offset, length);
        if (part.size() != length)
            throw std::out_of_range("past the end of the file");
        return part;
    }

    // Ends at the first zero byte.
    std::string text(uint64_t offset, uint64_t length) const {
        const auto part = bytes(offset, length);
        return std::string(part.substr(0, part.find('\0')));
    }

    template <typename Number = uint32_t>
    Number littleEndian(size_t offset) const {
        Number number = 0;
        std::memcpy(&number, bytes(offset, sizeof number).data(), sizeof number);
        return Poco::ByteOrder::fromLittleEndian(number);
    }

    template <typename Number = uint32_t>
    Number bigEndian(size_t offset) const {
        return Poco::ByteOrder::flipBytes(littleEndian<Number>(offset));
    }

private:
    std::string_view m_bytes;
};

class MappedFile {
public:
    enum class State { NotOpened, NotExamined, NotMapped, Mapped };

    explicit MappedFile(const std::string& path) {
        const auto file = platform::FileDescriptor::open(path, O_RDONLY);
        struct stat facts {};
        if (!file || ::fstat(file.get(), &facts) != 0) {
            m_state = file ? State::NotExamined : State::NotOpened;
            return;
        }
        m_size = static_cast<size_t>(facts.st_size);
        m_address = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, file.get(), 0);
        m_state = m_address == MAP_FAILED ? State::NotMapped : State::Mapped;
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() {
        if (m_state == State::Mapped)
            ::munmap(m_address, m_size);
    }

    State state() const { return m_state; }

    // Empty unless the file is mapped.
    Region content() const {
        return m_state == State::Mapped ? Region({static_cast<const char*>(m_address), m_size}) : Region();
    }

private:
    State m_state = State::NotOpened;
    void* m_address = nullptr;
    size_t m_size = 0;
};

bool isReadableLibrary(const MappedFile& file, const std::string& path, nesto::Logger* logger) {
    switch (file.state()) {
    case MappedFile::State::NotOpened:
        kFileUtilsLog.error(logger, "Error Failed open the dylib %s while getting its version", path.c_str());
        return false;
    case MappedFile::State::NotExamined:
        kFileUtilsLog.error(logger, "Error Failed to fstat file '%s' while getting its version", path.c_str());
        return false;
    case MappedFile::State::NotMapped:
        kFileUtilsLog.error(logger, "Error Failed map the dylib %s while getting its version", path.c_str());
        return false;
    case MappedFile::State::Mapped:
        break;
    }
    return true;
}

bool isUniversal(Region file) {
    return file.size() >= sizeof universal::kMagic &&
           (file.bigEndian(0) == universal::kMagic || file.littleEndian(0) == universal::kMagic);
}

// Finds the property list that the linker has put into a thin file, or into the first slice of a universal one.
class PropertyListSearch {
public:
    PropertyListSearch(bool inSlice, nesto::Logger* logger) : m_inSlice(inSlice), m_logger(logger) {}

    std::optional<std::string_view> inFile(Region file) const {
        const auto image = m_inSlice ? file.from(file.bigEndian(universal::kFirstOffsetAt)) : file;
        const auto magic = image.littleEndian(0);
        if (magic == thin::kMagic)
            return inImage(image);
        if (m_inSlice)
            kFileUtilsLog.error(m_logger, "magic value of dylib not matched %x", magic);
        return std::nullopt;
    }

private:
    std::optional<std::string_view> inImage(Region image) const {
        auto command = image.from(thin::kCommandsAt);
        for (auto left = image.littleEndian(thin::kCommandCountAt); left > 0; --left) {
            const auto type = command.littleEndian(0);
            const auto size = command.littleEndian(thin::kCommandSizeAt);
            if (m_inSlice)
                kFileUtilsLog.info(m_logger, "Type of load command 0x%x", type);
            if (size == 0)
                break;
            if (const auto record = type == segment::kCommandType ? sectionIn(command) : std::nullopt)
                return image.bytes(record->littleEndian(section::kOffsetAt),
                                   record->littleEndian<uint64_t>(section::kSizeAt));
            command = command.from(size);
        }
        return std::nullopt;
    }

    std::optional<Region> sectionIn(Region command) const {
        const auto name = command.text(segment::kNameAt, thin::kNameSize);
        const auto count = command.littleEndian(segment::kSectionCountAt);
        if (m_inSlice)
            kFileUtilsLog.info(m_logger, "Segment loaded: %s and it contains sections: %d", name.c_str(),
                               static_cast<int>(count));
        if (name != "__TEXT")
            return std::nullopt;
        for (size_t index = 0; index < count; ++index) {
            const auto record = command.from(segment::kSectionsAt + index * section::kRecordSize);
            if (record.text(0, thin::kNameSize) == "__info_plist")
                return record;
        }
        return std::nullopt;
    }

    bool m_inSlice;
    nesto::Logger* m_logger;
};

std::optional<std::string> versionTextIn(Region file, const PropertyListSearch& search) {
    try {
        const auto bytes = search.inFile(file);
        const auto description = bytes ? platform::PropertyList::parse(*bytes) : std::nullopt;
        return description ? description->textOf("CFBundleVersion") : std::nullopt;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

bool readVersion(const std::string& path, bool asUniversal, StringUtils::PackageVersion& version,
                 nesto::Logger* logger) {
    const MappedFile file(path);
    if (!isReadableLibrary(file, path, logger))
        return false;
    if (!asUniversal && isUniversal(file.content())) {
        kFileUtilsLog.info(logger,
                           "Dynamic library is universal so calling the GetUniversalDynamicLibraryVersion method");
        asUniversal = true;
    }

    const auto text = versionTextIn(file.content(), PropertyListSearch(asUniversal, logger));
    if (!text) {
        kFileUtilsLog.error(logger, "Error Failed to get the dylib %s  version", path.c_str());
        return false;
    }
    StringUtils::GetPackageVersionFromPackageVersionString(*text, version);
    kFileUtilsLog.info(logger, "Version for the dylib %s successfully obtained", path.c_str());
    return true;
}

}  // namespace

std::optional<std::string> GetEmbeddedDataFromDMG(const std::string& image) {
    kFileUtilsLog.info(nullptr, "Mounted DMG path : %s", image.c_str());
    const MappedFile file(image);
    const auto content = file.content();
    try {
        const Region end(content.bytes(content.size() - trailer::kSize, trailer::kSize));
        return content.text(end.bigEndian<uint64_t>(trailer::kXmlOffsetAt),
                            end.bigEndian<uint64_t>(trailer::kXmlLengthAt));
    } catch (const std::out_of_range&) {
        kFileUtilsLog.error(nullptr, "Unable to read DMG file from path: %s", image.c_str());
        return std::nullopt;
    }
}

bool GetDynamicLibraryVersion(const std::string& path, StringUtils::PackageVersion& version, nesto::Logger* logger) {
    return readVersion(path, false, version, logger);
}

bool GetUniversalDynamicLibraryVersion(const std::string& path, StringUtils::PackageVersion& version,
                                       nesto::Logger* logger) {
    return readVersion(path, true, version, logger);
}

}  // namespace NestoUtils::FileUtils

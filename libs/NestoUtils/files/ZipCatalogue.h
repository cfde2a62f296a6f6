// What a ZIP archive's central directory claims about its entries, read without unpacking anything.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace NestoUtils::Zip {

// What the unzip tool makes of an entry: a name that ends in "/" is a folder whatever its attributes, and a link is
// one only where the tool reads a Unix mode in the attributes' upper 16 bits.
enum class EntryKind { File, Folder, Link };

// What one entry says that it unpacks to.
struct Declared {
    std::uint64_t bytes = 0;
    std::uint32_t checksum = 0;
    std::string name;  // as the directory spells it
    EntryKind kind = EntryKind::File;
};

// The most that a central directory may declare, which is refused before any of it is read where it declares more,
// and the most that the entries read from it may take, which stops the reading where they would take more. An entry
// takes its name and some 56 bytes, where its record takes 46 and the name, so that a directory near the bound of
// records with little beside their names is refused as well.
inline constexpr std::uint64_t kMostDirectoryBytes = std::uint64_t{64} << 20;

struct Catalogue {
    std::uint64_t entries = 0;
    std::uint64_t unpackedBytes = 0;  // the sum of the sizes that the entries declare
    // False when an entry claims more than the file holds: a record that the directory lacks, data that runs past
    // the start of the directory, or a stored entry whose two sizes differ. The counts then stop at that entry.
    bool isConsistent = true;
    // False when the directory that the end record declares lies outside the file or is larger than
    // kMostDirectoryBytes, and then none of it was read; or when its records run on past that bound, or the entries
    // read from them would take more. The catalogue is then not consistent either.
    bool isDirectoryInPlace = true;
    // In the order of the directory, which is the order in which tools unpack; none when the catalogue is not
    // consistent. A deque grows without moving what it holds, so that its peak stays near what it holds.
    std::deque<Declared> declared;
};

// Nothing when the file has no directory that can be read: no end record where the unzip tool would look for one, or
// one that points nowhere. The records are read as the tool reads them, up to the first that is not one, also past a
// count or a size that the end record states; an archive after a prefix is read at its own offsets. They are read a
// block at a time, and no further than kMostDirectoryBytes.
std::optional<Catalogue> readCatalogue(const std::string& path);

// Is handed the content that a check follows: each piece of an entry as it comes, never past its declared size, and
// then the entry, once the content has gone on past it or ended, if all its bytes came and matched its checksum.
// Returning false stops the check.
class ContentReceiver {
public:
    virtual ~ContentReceiver() = default;
    virtual bool piece(size_t entry, std::string_view bytes) = 0;
    virtual bool whole(size_t entry) = 0;
};

// Follows the content of every entry, one after the other, as the tool prints it, and says as soon as it runs past
// the size that its entry declares or does not match the entry's checksum.
class ContentCheck {
public:
    explicit ContentCheck(const Catalogue& catalogue, ContentReceiver* receiver = nullptr)
        : m_declared(catalogue.declared), m_receiver(receiver) {}

    // False once the bytes cannot be those that the entries declare, or the receiver refused them; nothing more is
    // then taken.
    bool take(std::string_view bytes);
    // Whether every entry came whole, once the content has ended.
    bool finish();

private:
    // Closes the entries that have all their bytes, which the empty ones have from the start.
    bool closeWholeEntries();

    const std::deque<Declared>& m_declared;
    ContentReceiver* m_receiver;
    size_t m_entry = 0;
    std::uint64_t m_taken = 0;  // of the current entry
    std::uint32_t m_checksum = 0;
    bool m_good = true;
};

}  // namespace NestoUtils::Zip

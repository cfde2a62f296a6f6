// What a ZIP archive's central directory claims about its entries, read without unpacking anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace NestoUtils::Zip {

// What one entry says that it unpacks to.
struct Declared {
    std::uint64_t bytes = 0;
    std::uint32_t checksum = 0;
};

struct Catalogue {
    std::uint64_t entries = 0;
    std::uint64_t unpackedBytes = 0;  // the sum of the sizes that the entries declare
    // False when an entry claims more than the file holds: a record that the directory lacks, data that runs past
    // the start of the directory, or a stored entry whose two sizes differ. The counts then stop at that entry.
    bool isConsistent = true;
    std::vector<Declared> declared;  // in the order of the directory, which is the order in which tools unpack
};

// Nothing when the file has no directory that can be read: no end record where the unzip tool would look for one, or
// one that points nowhere. The records are read as the tool reads them, up to the first that is not one, also past a
// count or a size that the end record states; an archive after a prefix is read at its own offsets.
std::optional<Catalogue> readCatalogue(const std::string& path);

// Follows the content of every entry, one after the other, as the tool prints it, and says as soon as it runs past
// the size that its entry declares or does not match the entry's checksum.
class ContentCheck {
public:
    explicit ContentCheck(const Catalogue& catalogue) : m_declared(catalogue.declared) {}

    // False once the bytes cannot be those that the entries declare; nothing more is then taken.
    bool take(std::string_view bytes);
    // Whether every entry came whole.
    bool isComplete() const;

private:
    const std::vector<Declared>& m_declared;
    size_t m_entry = 0;
    std::uint64_t m_taken = 0;  // of the current entry
    std::uint32_t m_checksum = 0;
    bool m_good = true;
};

}  // namespace NestoUtils::Zip

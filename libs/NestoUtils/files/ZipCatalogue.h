// What a ZIP archive's central directory claims about its entries, read without unpacking anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace NestoUtils::Zip {

struct Catalogue {
    std::uint64_t entries = 0;
    std::uint64_t unpackedBytes = 0;  // the sum of the sizes that the entries declare
    // False when an entry claims more than the file holds: a record that the directory lacks, data that runs past
    // the start of the directory, or a stored entry whose two sizes differ. The counts then stop at that entry.
    bool isConsistent = true;
};

// Nothing when the file has no directory of an archive.
std::optional<Catalogue> readCatalogue(const std::string& path);

}  // namespace NestoUtils::Zip

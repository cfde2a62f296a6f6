// SHA-256 of texts, files and folder trees. A hash is lower-case hexadecimal text; an encoded hash is the Base64 form
// of that text, not of the digest's bytes. A failure comes with an empty hash.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "integrity/HashService.h"

namespace platform {
class CallersFile;
}

namespace CORVANE_KIVO {

struct HashedFile {
    std::string name;  // without its folder
    std::string hash;

    bool operator==(const HashedFile&) const = default;
};

struct HashedFilesProps {
    int count = -1;       // -1 when the files could not be gone through
    std::string summary;  // the names with the ends of their hashes: "a.js:1c2d3e_b.json:77ab01"
};

namespace utils::CHashCalculator {

inline constexpr std::chrono::seconds kTreeHashTimeLimit{300};

std::pair<MoroStatus, std::string> computeShaHash(std::string_view text);

// These two follow a link. A device, pipe or socket gives kErrNotAFile.
std::pair<MoroStatus, std::string> computeShaHashSingleFile(const std::string& path);
std::pair<MoroStatus, std::string> computeEncodedHash(const std::string& path);
// The host's own file, read through the descriptor that it was opened with.
std::pair<MoroStatus, std::string> computeShaHashSingleFile(const platform::CallersFile& file);

// The file itself, or the files below a folder, leaving out every entry whose name begins with ".". A link counts as
// a file. The first failure ends the walk, and so does a request to stop, with kErrHashTimedOut.
std::pair<MoroStatus, std::vector<HashedFile>> computeShaHashRecursive(const std::string& path,
                                                                       const std::stop_token& stop = {});

// The encoded hash of the sorted hashes of those files. Names and places play no part: stored and published hashes
// are made that way.
std::pair<HashResponse, HashedFilesProps> computeShaHashAllFiles(
    const std::string& folder, std::chrono::milliseconds timeLimit = kTreeHashTimeLimit);

// The last characters, by which summaries and messages name a hash.
std::string endOfHash(const std::string& hash);

}  // namespace utils::CHashCalculator
}  // namespace CORVANE_KIVO

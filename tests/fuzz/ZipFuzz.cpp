// The catalogue of an archive's directory, held against what the unzip tool lists from the same bytes: where the tool
// finds a directory the catalogue must find one too, and where both read it whole they count the same.
#include <cstdlib>
#include <sstream>

#include "NestoUtils/files/ZipCatalogue.h"
#include "fuzz/Fuzz.h"
#include "platform/ChildProcess.h"

namespace {

struct Listing {
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
};

// The totals on the last line of the tool's listing, as in "    12                     2 files".
std::optional<Listing> listingOf(const std::string& path) {
    constexpr int kWarnings = 1;
    const auto run = platform::runProcess("/usr/bin/unzip", {"-l", path}, platform::Capture::Output);
    if (!run || run->exitCode > kWarnings)
        return std::nullopt;
    const auto& output = run->output;
    const auto last = output.rfind('\n', output.size() > 1 ? output.size() - 2 : 0);
    std::istringstream line(output.substr(last == std::string::npos ? 0 : last + 1));
    Listing listing;
    std::string word;
    if (!(line >> listing.bytes >> listing.entries >> word) || !word.starts_with("file"))
        return std::nullopt;
    return listing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The tool takes an archive's name for a pattern; this one has nothing to match.
    const auto path = fuzz::writeInput("package.tarn", fuzz::bytesOf(data, size));
    const auto catalogue = NestoUtils::Zip::readCatalogue(path);
    const auto listing = listingOf(path);
    if (listing && !catalogue)
        std::abort();
    if (listing && catalogue->isConsistent &&
        (listing->entries != catalogue->entries || listing->bytes != catalogue->unpackedBytes))
        std::abort();
    return 0;
}

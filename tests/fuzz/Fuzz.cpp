/*
 * Gives a fuzz process its own temporary folder and writes inputs below it. The first call of
 * folder() makes the folder and points KIVO_ROOT at it; LLVMFuzzerInitialize forces that call
 * before any input runs.
 */
#include "fuzz/Fuzz.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fuzz {

namespace {

std::string makeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kivo-fuzz-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    ::setenv("KIVO_ROOT", pattern.c_str(), 1);
    return pattern;
}

void removeFolder() {
    // With an error code, a failed removal does not throw out of the exit handler, which would
    // terminate the process.
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
}

}  // namespace

const std::string& folder() {
    static const std::string made = makeFolder();
    // Registered once the text is made, so that it is removed before the text is destroyed.
    static const bool isRemovedAtExit = std::atexit(removeFolder) == 0;
    (void)isRemovedAtExit;
    return made;
}

std::string writeInput(const std::string& relativePath, std::string_view bytes) {
    // The path must be relative: joining an absolute one would discard the folder.
    const auto path = std::filesystem::path(folder()) / relativePath;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::ssize(bytes));
    return path.string();
}

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::folder();
    return 0;
}

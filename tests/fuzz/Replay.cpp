// Runs a fuzz target once over each file that its arguments name, or that the folders they name hold, so that the
// inputs of a corpus are checked by every build. A fault ends the process, as it would end libFuzzer.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "fuzz/Fuzz.h"

int main(int argc, char** argv) {
    std::set<std::filesystem::path> inputs;
    for (int index = 1; index < argc; ++index) {
        if (std::filesystem::is_directory(argv[index])) {
            for (const auto& entry : std::filesystem::directory_iterator(argv[index]))
                inputs.insert(entry.path());
        } else {
            inputs.insert(argv[index]);
        }
    }
    for (const auto& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu passed, 0 failed\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}

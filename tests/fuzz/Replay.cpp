// Runs a fuzz target once over each file that its arguments name, or that the folders they name hold, so that the
// inputs of a corpus are checked by every build. A fault ends the process, as it would end libFuzzer; the inputs run in
// a child, so that the target's folder is removed however it ends.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "fuzz/Fuzz.h"

namespace {

std::set<std::filesystem::path> inputsOf(int argc, char** argv) {
    std::set<std::filesystem::path> inputs;
    for (int index = 1; index < argc; ++index) {
        if (std::filesystem::is_directory(argv[index])) {
            for (const auto& entry : std::filesystem::directory_iterator(argv[index]))
                inputs.insert(entry.path());
        } else {
            inputs.insert(argv[index]);
        }
    }
    return inputs;
}

// The last input named is the one that ended the process, if one did.
[[noreturn]] void replay(const std::set<std::filesystem::path>& inputs) {
    for (const auto& input : inputs) {
        std::printf("%s\n", input.c_str());
        std::fflush(stdout);
        std::ifstream file(input, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu passed, 0 failed\n", inputs.size());
    std::exit(inputs.empty() ? EXIT_FAILURE : EXIT_SUCCESS);
}

}  // namespace

int main(int argc, char** argv) {
    const auto inputs = inputsOf(argc, argv);
    LLVMFuzzerInitialize(&argc, &argv);
    const pid_t child = ::fork();
    if (child == 0)
        replay(inputs);
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return EXIT_FAILURE;
    if (!WIFSIGNALED(status))
        return WEXITSTATUS(status);
    std::error_code ignored;
    std::filesystem::remove_all(fuzz::folder(), ignored);
    std::signal(WTERMSIG(status), SIG_DFL);
    std::raise(WTERMSIG(status));
    return EXIT_FAILURE;
}

// Running the system's tools.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What of a child's writing is kept; the rest goes to the null device.
enum class Capture { Nothing, Output, OutputAndErrors };

struct ProcessResult {
    int exitCode = -1;  // -1 when a signal ended the child
    std::string output;
};

// Runs the program at a real path, without a shell, and waits for it. The child reads the null device, or the open
// `input` when one is given, has no terminal to prompt on and inherits none of the host's other descriptors. Nothing
// when it cannot be started.
std::optional<ProcessResult> runProcess(const std::string& program, const std::vector<std::string>& arguments,
                                        Capture capture = Capture::Nothing, int input = -1);

// Runs the program as runProcess does, handing its output to `take` piece by piece as it comes. When `take` returns
// false the child is killed at once and nothing more is read. The child's exit code, -1 when a signal ended it.
std::optional<int> runProcessReading(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::function<bool(std::string_view)>& take, int input = -1);

}  // namespace platform

/*
 * Builds the command lines for the system's copy, disk and disk image programs and runs them as
 * child processes. The programs are named by machine paths, which realPath turns into those under
 * the current root. Callers get a plain success flag, an answer read from the output, or the raw
 * result.
 */
#include "platform/SystemTools.h"

#include <sstream>

#include "platform/Root.h"

namespace platform {
namespace {

constexpr char kCopyTool[] = "/usr/bin/ditto";
constexpr char kDiskTool[] = "/usr/sbin/diskutil";
constexpr char kDiskImageTool[] = "/usr/bin/hdiutil";

// Keeps a tool from taking a path for an option.
std::string operand(const std::string& path) {
    // "-x" becomes "./-x", which names the same file but no longer looks like an option.
    return path.starts_with('-') ? "./" + path : path;
}

bool succeeds(const char* tool, const std::vector<std::string>& arguments) {
    const auto result = runProcess(realPath(tool), arguments);
    // A tool that did not start and one that ended with another code than 0 both count as failure.
    return result && result->exitCode == 0;
}

}  // namespace

bool mergeFolder(const std::string& source, const std::string& destination) {
    return succeeds(kCopyTool, {"--noqtn", operand(source), operand(destination)});
}

std::optional<bool> isSolidStateDrive(const std::string& device) {
    const auto result = runProcess(realPath(kDiskTool), {"info", operand(device)}, Capture::Output);
    if (!result)
        return std::nullopt;
    std::istringstream lines(result->output);
    // Skipping white space first removes the indentation, so that the label can be matched at the
    // start of the line.
    for (std::string line; std::getline(lines >> std::ws, line);) {
        if (line.starts_with("Solid State:"))
            return line.find("Yes") != std::string::npos;
    }
    // A tool that ran but printed no such line means no, whatever its exit code.
    return false;
}

bool attachDiskImage(const std::string& image, const std::string& mountPoint) {
    return succeeds(kDiskImageTool, {"attach", operand(image), "-noverify", "-noautoopen", "-nobrowse", "-noautofsck",
                                     "-readonly", "-quiet", "-mountpoint", operand(mountPoint)});
}

bool detachDiskImage(const std::string& mountPoint) {
    return succeeds(kDiskImageTool, {"detach", operand(mountPoint), "-quiet"});
}

std::optional<ProcessResult> listDiskImages(Capture capture) {
    return runProcess(realPath(kDiskImageTool), {"info", "-plist"}, capture);
}

}  // namespace platform

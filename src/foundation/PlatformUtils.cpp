#include "foundation/PlatformUtils.h"

#include <dlfcn.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include <Poco/StringTokenizer.h>

#include "NestoUtils/text/StringUtils.h"
#include "foundation/text/MoroString.h"
#include "foundation/text/StringUtil.h"
#include "platform/ChildProcess.h"
#include "platform/Root.h"

namespace CORVANE_KIVO::utils::CPlatformUtils {
namespace {

constexpr char kSigningTool[] = "/usr/bin/codesign";
constexpr char kChainSeparator[] = "{|}";

enum class KeyPosition { Anywhere, LineStart };

// What follows the key on the lines that hold it, joined. Nothing when the tool cannot be run or reports a failure.
std::optional<std::string> executeCodeSignAndQueryOutput(const std::vector<std::string>& arguments,
                                                         const std::string& key, KeyPosition keyPosition) {
    const auto run =
        platform::runProcess(platform::realPath(kSigningTool), arguments, platform::Capture::OutputAndErrors);
    if (!run || run->exitCode != 0)
        return std::nullopt;

    std::string joined;
    for (const auto& line : Poco::StringTokenizer(run->output, "\r\n")) {
        const auto position = line.find(key);
        if (position == std::string::npos || (keyPosition == KeyPosition::LineStart && position != 0))
            continue;
        if (!joined.empty())
            joined += kChainSeparator;
        joined.append(line, position + key.size());
    }
    return joined;
}

bool hasTrustedSignature(const std::string& path) {
    const auto report = executeCodeSignAndQueryOutput({"--verbose", "--verify", "-R=anchor trusted", path}, path,
                                                      KeyPosition::Anywhere);
    const auto verdict = MoroString(report.value_or("")).toLowercase().getValue();
    return !verdict.empty() && verdict.find("code object is not signed at all") == std::string::npos;
}

}  // namespace

std::string GetPlatformName() {
    return "Mac";
}

std::string getPlatformLowerCase() {
    return CStringUtil::toLower(GetPlatformName());
}

std::string GetPlatformVersion() {
    static const auto version = platform::osVersion();
    return std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' + std::to_string(version.patch);
}

platform::Processor getProcessor() {
    return platform::processor();
}

std::string getProcessorName() {
    return getProcessor() == platform::Processor::Intel64 ? "x64" : "arm64";
}

std::string GetLastSystemApiErrorString(int errorNumber) {
    return StringUtils::GetLastErrorString(errorNumber);
}

std::string GetLastLoadLibraryErrorAsString() {
    const char* error = ::dlerror();
    return error ? error : "";
}

std::pair<MoroStatus, std::string> GetCANameChain(const std::string& path) {
    if (::access(path.c_str(), F_OK) != 0)
        return {{kErrPathNotFound}, {}};
    if (!hasTrustedSignature(path))
        return {{kErrInvalidSignature}, {}};
    // The other lines repeat the file's name and identifier, which its maker chose.
    return {{}, executeCodeSignAndQueryOutput({"-dvv", path}, "Authority=", KeyPosition::LineStart).value_or("")};
}

}  // namespace CORVANE_KIVO::utils::CPlatformUtils

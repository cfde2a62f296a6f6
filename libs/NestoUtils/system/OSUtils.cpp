#include "NestoUtils/system/OSUtils.h"

#include <sys/utsname.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include <Poco/StringTokenizer.h>

#include "platform/FileViewer.h"
#include "platform/System.h"

namespace NestoUtils::OSUtils {

OSVersion GetCurrentOSVersion() {
    const auto version = platform::osVersion();
    return {version.major, version.minor, version.patch};
}

std::string GetCurrentOSVersionString(bool withBitness) {
    auto text = GetOSVersionStringFromOSVersion(GetCurrentOSVersion());
    if (const auto bitness = GetCurrentOSBitness(); withBitness && bitness)
        text += ':' + std::to_string(static_cast<int>(*bitness));
    return text;
}

std::string GetOSVersionStringFromOSVersion(const OSVersion& version) {
    return std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' + std::to_string(version.patch);
}

OSVersion GetOSVersionFromOSVersionString(const std::string& text) {
    const Poco::StringTokenizer pieces(text, ".", Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    const auto number = [&](size_t index) { return index < pieces.count() ? std::atol(pieces[index].c_str()) : 0; };
    return {number(0), number(1), number(2)};
}

std::string GetCurrentOSName(const OSVersion& version) {
    return "Mac OS " + GetOSVersionStringFromOSVersion(version);
}

int CompareOSVersion(const OSVersion& a, const OSVersion& b) {
    return (a > b) - (a < b);
}

bool IsOSVersionInRange(const OSVersion& version, const OSVersion& low, const OSVersion& high) {
    return low <= version && version <= high;
}

std::optional<OSBitness> GetCurrentOSBitness() {
    utsname system{};
    if (::uname(&system) != 0)
        return std::nullopt;
    return std::string_view(system.machine) == "i386" ? OSBitness::Bits32 : OSBitness::Bits64;
}

std::optional<std::string> GetOSKernelVersion() {
    utsname system{};
    if (::uname(&system) != 0)
        return std::nullopt;
    return system.release;
}

OSArchitecture GetCurrentOSArchitecture() {
    return platform::isProcessTranslated().has_value() ? OSArchitecture::Determined : OSArchitecture::Undetermined;
}

long GetTimeZoneOffset() {
    const auto now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    return std::chrono::milliseconds(std::chrono::seconds(now - std::mktime(&utc))).count();
}

bool OpenFileInFinder(const std::string& path) {
    platform::showInFileViewer(path);
    return true;
}

}  // namespace NestoUtils::OSUtils

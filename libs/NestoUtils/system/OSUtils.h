// Facts about the running system.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace NestoUtils::OSUtils {

struct OSVersion {
    int64_t major = 0;
    int64_t minor = 0;
    int64_t patch = 0;

    auto operator<=>(const OSVersion&) const = default;  // NOLINT(modernize-use-nullptr): a defaulted comparison
};

enum class OSBitness : int32_t { Bits32 = 32, Bits64 = 64 };

// Whether the system could tell that the process runs natively or translated.
enum class OSArchitecture : int32_t { Undetermined = 1, Determined = 2 };

OSVersion GetCurrentOSVersion();

// "12.3.1", or with the bitness "12.3.1:64".
std::string GetCurrentOSVersionString(bool withBitness);
std::string GetOSVersionStringFromOSVersion(const OSVersion& version);

// Reads the first three pieces between dots; one that is missing or is no number counts as 0.
OSVersion GetOSVersionFromOSVersionString(const std::string& text);

// "Mac OS 12.3.1".
std::string GetCurrentOSName(const OSVersion& version);

// -1, 0 or 1 as `a` is older than, equal to or newer than `b`.
int CompareOSVersion(const OSVersion& a, const OSVersion& b);

// Both bounds are included.
bool IsOSVersionInRange(const OSVersion& version, const OSVersion& low, const OSVersion& high);

std::optional<OSBitness> GetCurrentOSBitness();
std::optional<std::string> GetOSKernelVersion();
OSArchitecture GetCurrentOSArchitecture();

// How many milliseconds the local standard time is ahead of UTC; daylight saving does not count.
long GetTimeZoneOffset();

// Asks the file viewer to show the file, selected.
bool OpenFileInFinder(const std::string& path);

}  // namespace NestoUtils::OSUtils

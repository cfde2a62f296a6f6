#include "foundation/text/Versions.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>

#include "foundation/Log.h"
#include "foundation/PlatformUtils.h"
#include "platform/Bundle.h"

namespace CORVANE_KIVO::CUtility {
namespace {

using Parts = Poco::StringTokenizer;

constexpr std::string_view kTrialSuffix = ".trial";

struct VersionRule {
    int expectedParts;
    int maxPart;
    bool anyPartCount = false;
};

constexpr VersionRule kOrvoPluginRule{.expectedParts = 3, .maxPart = 99};
constexpr VersionRule kPluginRule{.expectedParts = 3, .maxPart = 65535, .anyPartCount = true};
constexpr VersionRule kHostRule{.expectedParts = 2, .maxPart = 9999};

constexpr int kMinNameLength = 3;
constexpr int kMaxNameLength = 45;

Parts split(const std::string& version) {
    return {version, ".", Parts::TOK_IGNORE_EMPTY};
}

template <typename Value>
int order(const Value& left, const Value& right) {
    return (right < left) - (left < right);
}

int comparePart(const std::string& left, const std::string& right) {
    int leftNumber = 0;
    int rightNumber = 0;
    if (Poco::NumberParser::tryParse(left, leftNumber) && Poco::NumberParser::tryParse(right, rightNumber))
        return order(leftNumber, rightNumber);
    return order(left, right);
}

// Whether there is more than padding beyond the parts that `other` has.
bool goesBeyond(const Parts& parts, const Parts& other) {
    return parts.count() > other.count() && std::any_of(parts.begin() + static_cast<ptrdiff_t>(other.count()),
                                                        parts.end(), [](const auto& part) { return part != "0"; });
}

// The further parts of `right` play no part.
int compareLeadingParts(const Parts& left, const Parts& right) {
    for (size_t i = 0; i < std::min(left.count(), right.count()); ++i) {
        if (const int result = comparePart(left[i], right[i]); result != 0)
            return result;
    }
    return goesBeyond(left, right) ? 1 : 0;
}

bool isTrial(const std::string& version) {
    return version.size() > kTrialSuffix.size() && version.ends_with(kTrialSuffix);
}

std::string withoutTrialSuffix(const std::string& version) {
    return isTrial(version) ? version.substr(0, version.size() - kTrialSuffix.size()) : version;
}

std::string withPartCount(const Parts& parts, size_t count) {
    auto version = parts[0];
    for (size_t i = 1; i < count; ++i)
        version += '.' + (i < parts.count() ? parts[i] : "0");
    return version;
}

// The numbers of a text of digits and dots; none when a part is empty or too large.
std::vector<int> parseVersionList(const std::string& version) {
    std::vector<int> numbers;
    for (const auto& part : Parts(version, ".")) {
        if (std::from_chars(part.data(), part.data() + part.size(), numbers.emplace_back()).ec != std::errc()) {
            logWarning("CUtility::parseVersionList: Generic Exception, Last error: %s",
                       utils::CPlatformUtils::GetLastSystemApiErrorString().c_str());
            return {};
        }
    }
    return numbers;
}

bool isValidVersion(const std::string& version, const VersionRule& rule) {
    if (version.empty()) {
        logError("CUtility::isValidVersion: version can not be empty!");
        return false;
    }
    if (version.find_first_not_of("0123456789.") != std::string::npos) {
        logError("CUtility::isValidVersion: version %s contains invalid characters!", version.c_str());
        return false;
    }
    const auto numbers = parseVersionList(version);
    if (numbers.empty()) {
        logError("CUtility::isValidVersion: parts in version %s is invalid!", version.c_str());
        return false;
    }
    if (!rule.anyPartCount && std::ssize(numbers) != rule.expectedParts) {
        logWarning("CUtility::isValidVersion: parts in version %s is expected to have %d parts!", version.c_str(),
                   rule.expectedParts);
    }
    if (std::ranges::max(numbers) > rule.maxPart) {
        logError("CUtility::isValidVersion: atleast one 'version part' in version %s is larger than %d!",
                 version.c_str(), rule.maxPart);
        return false;
    }
    logInfo("CUtility::isValidVersion: version %s is valid", version.c_str());
    return true;
}

}  // namespace

int compareVersion(const std::string& left, const std::string& right) {
    if (isTrial(left) != isTrial(right))
        return isTrial(left) ? -1 : 1;
    const auto leftParts = split(withoutTrialSuffix(left));
    const auto rightParts = split(withoutTrialSuffix(right));
    const int result = compareLeadingParts(leftParts, rightParts);
    return result == 0 && goesBeyond(rightParts, leftParts) ? -1 : result;
}

int compareMaxVersion(const std::string& maximum, const std::string& version) {
    return compareLeadingParts(split(maximum), split(version));
}

std::string formatVersion(const std::string& version) {
    const auto parts = split(version);
    return version.empty() || parts.count() == 3 ? version : withPartCount(parts, 3);
}

std::string formatMaxVersion(const std::string& version) {
    const auto parts = split(version);
    return version.empty() || parts.count() >= 3 ? version : withPartCount(parts, 2);
}

std::string getMajorVersion(const std::string& version) {
    return version.substr(0, version.find('.'));
}

Result<std::string> getProductSpecifier(const std::string& sapCode, const std::string& version) {
    if (sapCode.empty() || version.empty())
        return {};
    if (split(version).count() == 0)
        return {logAndReturn(kErrInvalidVersion, "CUtility::getProductSpecifier: the version \"%s\" has no parts",
                             version.c_str())};
    return {kSuccess, sapCode + '-' + formatVersion(version)};
}

std::string getSapCodeFromSpecifier(const std::string& specifier) {
    return specifier.substr(0, specifier.find('-'));
}

std::string getVersionFromSpecifier(const std::string& specifier) {
    const auto dash = specifier.find('-');
    return dash == std::string::npos ? specifier : specifier.substr(dash + 1);
}

bool isValidHyloExtensionVersion(const std::string& version, ExtensionPackageType packageType) {
    return isValidVersion(version, packageType == ExtensionPackageType::Orvx ? kOrvoPluginRule : kPluginRule);
}

bool isValidHostVersion(const std::string& version) {
    return isValidVersion(version, kHostRule);
}

bool isValidHyloExtensionName(const std::string& name) {
    if (name.empty()) {
        logError("CUtility::isValidHyloExtensionName: plugin name can not be empty!");
        return false;
    }
    if (name.size() < kMinNameLength || name.size() > kMaxNameLength) {
        logError(
            "CUtility::isValidHyloExtensionName: Expected 'name' field to have at least %d and at most %d characters",
            kMinNameLength, kMaxNameLength);
        return false;
    }
    return true;
}

std::optional<std::string> getVersionFromFilePath(const std::string& bundlePath) {
    return bundlePath.empty() ? std::nullopt : platform::bundleVersion(bundlePath);
}

}  // namespace CORVANE_KIVO::CUtility

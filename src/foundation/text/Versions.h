// Version texts and product specifiers. A version's parts are what stands between its dots; empty parts are dropped.
#pragma once

#include <optional>
#include <string>

#include "foundation/Enumerations.h"
#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO::CUtility {

// -1, 0 or 1 as `left` is lower, equal or higher. Two parts compare as numbers when both are, else as bytes; further
// parts count unless they are "0"; a version ending in ".trial" is below every other. Numbers mixed with other parts
// make the order intransitive, so sort with std::stable_sort.
int compareVersion(const std::string& left, const std::string& right);

// Negative when the version exceeds the maximum. Parts beyond the maximum's are within it: "12" admits "12.5".
int compareMaxVersion(const std::string& maximum, const std::string& version);

// Exactly three parts ("7" gives "7.0.0"), and at least two ("7" gives "7.0"). An empty text stays empty; one of
// nothing but dots throws Poco::RangeException.
std::string formatVersion(const std::string& version);
std::string formatMaxVersion(const std::string& version);

std::string getMajorVersion(const std::string& version);

// Such as "ABCD-12.1.0"; empty when either argument is. A version of nothing but dots gives kErrInvalidVersion.
Result<std::string> getProductSpecifier(const std::string& sapCode, const std::string& version);

// What stands before and after the first "-"; the whole text when there is none.
std::string getSapCodeFromSpecifier(const std::string& specifier);
std::string getVersionFromSpecifier(const std::string& specifier);

// The checks of a Hylo manifest. Each logs why it refuses; an unexpected number of parts is only a warning.
bool isValidHyloExtensionVersion(const std::string& version, ExtensionPackageType packageType);
bool isValidHostVersion(const std::string& version);
bool isValidHyloExtensionName(const std::string& name);

// The short version text of the bundle at the path, when it has one.
std::optional<std::string> getVersionFromFilePath(const std::string& bundlePath);

}  // namespace CORVANE_KIVO::CUtility

// Versions written as numbers between dots.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// Each piece is read by StringUtils::NativeStringToLong.
std::vector<long long> GetVersionAsArray(std::string_view text);

namespace StringUtils {

// The most significant number comes first.
using PackageVersion = std::array<long long, 5>;

// Sets only the fields that the text gives.
void GetPackageVersionFromPackageVersionString(std::string_view text, PackageVersion& version);

// Always five numbers.
std::string GetPackageVersionStringFromPackageVersion(const PackageVersion& version);

// Both answer -1, 0 or 1. Of two texts that agree as far as both go, the longer is the greater: "1.2" < "1.2.0".
int ComparePackageVersion(const PackageVersion& a, const PackageVersion& b);
int CompareNumericalVersionStrings(std::string_view a, std::string_view b);

}  // namespace StringUtils

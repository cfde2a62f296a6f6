#include "NestoUtils/text/PackageVersion.h"

#include <algorithm>
#include <iterator>

#include "NestoUtils/text/StringUtils.h"

std::vector<long long> GetVersionAsArray(std::string_view text) {
    std::vector<long long> numbers;
    std::ranges::transform(StringUtils::SplitStrings(text, "."), std::back_inserter(numbers),
                           StringUtils::NativeStringToLong);
    return numbers;
}

namespace StringUtils {
namespace {

int signOf(std::strong_ordering order) {
    return std::is_gt(order) - std::is_lt(order);
}

}  // namespace

void GetPackageVersionFromPackageVersionString(std::string_view text, PackageVersion& version) {
    auto pieces = SplitStrings(text, ".");
    pieces.resize(std::min(pieces.size(), version.size()));
    std::ranges::transform(pieces, version.begin(), NativeStringToInt);
}

std::string GetPackageVersionStringFromPackageVersion(const PackageVersion& version) {
    std::vector<std::string> pieces;
    std::ranges::transform(version, std::back_inserter(pieces), LongToNativeString);
    return CombineStrings(pieces, ".");
}

int ComparePackageVersion(const PackageVersion& a, const PackageVersion& b) {
    return signOf(a <=> b);
}

int CompareNumericalVersionStrings(std::string_view a, std::string_view b) {
    return signOf(GetVersionAsArray(a) <=> GetVersionAsArray(b));
}

}  // namespace StringUtils

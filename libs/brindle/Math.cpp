#include "brindle/Math.h"

#include <cmath>
#include <limits>
#include <random>

#include "brindle/Exception.h"

namespace brindle {
namespace {

constexpr double kLargestStoredInteger = 0x1p52;

template <typename Integer>
bool fits(double value) {
    return value >= std::numeric_limits<Integer>::min() && value <= std::numeric_limits<Integer>::max();
}

}  // namespace

float Round(float value, RoundMode mode) {
    return static_cast<float>(Round(static_cast<double>(value), mode));
}

double Round(double value, RoundMode mode) {
    switch (mode) {
    case RoundMode::None:
        return value;
    case RoundMode::Nearest:
        return std::round(value);
    case RoundMode::TowardZero:
        return std::trunc(value);
    case RoundMode::Down:
        return std::floor(value);
    case RoundMode::Up:
        return std::ceil(value);
    }
    detail::ThrowRequireException();
}

const std::type_info& GetBestNumericStorageType(double value) {
    if (std::floor(value) != value)
        return typeid(double);
    if (fits<int>(value))
        return typeid(int);
    if (fits<unsigned int>(value))
        return typeid(unsigned int);
    if (value > -kLargestStoredInteger && value <= kLargestStoredInteger)
        return typeid(long long);
    return typeid(double);
}

double GetRandomNumber(double min, double max) {
    std::mt19937 generator(std::random_device("/dev/urandom")());
    return min + (max - min) * std::generate_canonical<double, std::numeric_limits<double>::digits>(generator);
}

}  // namespace brindle

#pragma once

#include <typeinfo>

namespace brindle {

// Nearest takes halves away from zero.
enum class RoundMode { None, Nearest, TowardZero, Down, Up };

// A mode outside the enumeration throws an Exception.
float Round(float value, RoundMode mode);
double Round(double value, RoundMode mode);

// The first of int, unsigned int and long long (up to 2^52) that holds the value exactly, or else double.
const std::type_info& GetBestNumericStorageType(double value);

// Uniformly distributed from `min` up to `max`, and freshly seeded at each call. Not fit for secrets.
double GetRandomNumber(double min, double max);

}  // namespace brindle

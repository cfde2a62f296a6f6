#include "foundation/text/Numbers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace CORVANE_KIVO::CUtility {

int decimalToOctal(int number) {
    long long digits = 0;
    for (long long place = 1; number != 0; number /= 8, place *= 10)
        digits += number % 8 * place;
    return static_cast<int>(digits);
}

std::string convertToString(int number) {
    return std::to_string(number);
}

void convertFromString(int& number, const std::string& text) {
    if (!text.empty())
        number = static_cast<int>(std::clamp<long long>(std::strtoll(text.c_str(), nullptr, 10), INT_MIN, INT_MAX));
}

}  // namespace CORVANE_KIVO::CUtility

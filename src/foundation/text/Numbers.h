// Numbers as text. The host's locale plays no part.
#pragma once

#include <string>

namespace CORVANE_KIVO::CUtility {

// The octal digits read as a decimal number, for printing a file mode: 493 gives 755.
int decimalToOctal(int number);

std::string convertToString(int number);

// Reads the number that the text begins with, after any white space: 0 when there is none, the nearest limit when
// it is too large. An empty text leaves `number` as it was.
void convertFromString(int& number, const std::string& text);

}  // namespace CORVANE_KIVO::CUtility

// Searching, replacing and quoting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO::CUtility {

// Whether the list holds the value; istrFound ignores the case of ASCII letters.
bool strFound(const std::vector<std::string>& list, std::string_view text);
bool istrFound(const std::vector<std::string>& list, const std::string& text);
bool integerFound(const std::vector<int>& list, int value);

// The position of the n-th occurrence, or npos. One at position 0 is not counted, and an `n` of 0 gives 0.
size_t findNthOccurrencePos(std::string_view text, std::string_view pattern, int n);

// Replaces every occurrence; what was put in is not searched again. An empty `search` changes nothing.
void stringReplace(std::string& text, const std::string& search, const std::string& replacement);

// The text as a JSON string, with its quotes.
[[nodiscard]] std::string toJsonString(std::string_view text);

// The text with every "%" doubled.
[[nodiscard]] std::string escapePercentage(std::string text);

// The text with one space for every run of spaces.
[[nodiscard]] std::string removeWhiteSpaces(std::string text);

// Splits "Name (ver 1.0)". Any other form gives kErrInvalidDisplayName and leaves both outputs as they were.
KivoStatus parseDisplayNameString(const std::string& displayName, std::string& name, std::string& version);

}  // namespace CORVANE_KIVO::CUtility

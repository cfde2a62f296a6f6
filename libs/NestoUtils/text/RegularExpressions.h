// Regular expressions in Perl's syntax.
#pragma once

#include <string>

namespace StringUtils {

// Whether the pattern matches anywhere in the text. One that is invalid or too complex does not.
bool MatchRegularExpression(const std::string& pattern, const std::string& text, bool caseSensitive);

// Replaces every match; "$1" stands for the first group. Empty for a pattern that is invalid or too complex.
std::string ReplaceRegularExpression(const std::string& pattern, const std::string& text,
                                     const std::string& replacement, bool caseSensitive);

}  // namespace StringUtils

// Percent-coding and the queries of URLs.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace StringUtils {

// Both work in place. They answer false and leave the text alone unless the plain form is valid UTF-8 and every
// escape is complete.
bool GetURLEncodedString(std::string& text);
bool GetURLDecodedString(std::string& text);

// Sets the "name=value" pairs after the first "?", undecoded. The last of equal names holds, and a value ends at a
// second "=". False only for an empty URL.
bool GetURLQueryParamsList(std::string_view url, std::map<std::string, std::string>& parameters);

}  // namespace StringUtils

namespace NestoUtils {

// Splits at the first "="; false when there is none.
bool parseSingleArgument(std::string_view argument, std::string& name, std::string& value);

namespace URLUtils {

// Adds the parameters in front of the fragment, byte for byte: percent-coding them is the caller's task.
std::string addQueryParamsToUrl(std::string_view url, const std::multimap<std::string, std::string>& parameters);

// Adds the arguments that follow the URL's "?" or, without one, its scheme: the eight characters from `marker` on.
// Only "%20" is decoded, and the first of equal names holds. False when there is no text to take arguments from.
bool parseURLArguments(std::string_view url, std::string_view marker, std::map<std::string, std::string>& arguments);

}  // namespace URLUtils
}  // namespace NestoUtils

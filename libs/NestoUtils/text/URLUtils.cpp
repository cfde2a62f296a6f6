#include "NestoUtils/text/URLUtils.h"

#include <algorithm>

#include <Poco/Ascii.h>
#include <Poco/Exception.h>
#include <Poco/NumberFormatter.h>
#include <Poco/URI.h>

#include "NestoUtils/text/StringUtils.h"
#include "platform/Unicode.h"

namespace StringUtils {

bool GetURLEncodedString(std::string& text) {
    if (!platform::isValidUtf8(text))
        return false;
    // POCO's encoder would escape some of these.
    constexpr std::string_view kUnreservedMarks = "-_.!~*'()";
    std::string encoded;
    for (const char character : text) {
        if (Poco::Ascii::isAlphaNumeric(character) || kUnreservedMarks.find(character) != std::string_view::npos)
            encoded += character;
        else
            encoded += '%' + Poco::NumberFormatter::formatHex(static_cast<unsigned char>(character), 2);
    }
    text = std::move(encoded);
    return true;
}

bool GetURLDecodedString(std::string& text) {
    std::string decoded;
    try {
        Poco::URI::decode(text, decoded);
    } catch (const Poco::SyntaxException&) {
        return false;
    }
    if (!platform::isValidUtf8(decoded))
        return false;
    text = std::move(decoded);
    return true;
}

bool GetURLQueryParamsList(std::string_view url, std::map<std::string, std::string>& parameters) {
    if (const auto mark = url.find('?'); mark != std::string_view::npos) {
        for (const auto& piece : SplitStrings(url.substr(mark + 1), "&")) {
            if (const auto parts = SplitStrings(piece, "="); parts.size() >= 2)
                parameters[parts[0]] = parts[1];
        }
    }
    return !url.empty();
}

}  // namespace StringUtils

namespace NestoUtils {
namespace {

constexpr size_t kSchemeLength = 8;

std::string queryTextOf(std::string_view url, std::string_view marker) {
    if (const auto scheme = url.find(marker); scheme != std::string_view::npos)
        url.remove_prefix(std::min(scheme + kSchemeLength, url.size()));
    if (url.ends_with('/'))
        url.remove_suffix(1);
    if (const auto mark = url.find('?'); mark != std::string_view::npos)
        url.remove_prefix(mark + 1);
    return StringUtils::StringFindAndReplace(url, "%20", " ");
}

}  // namespace

bool parseSingleArgument(std::string_view argument, std::string& name, std::string& value) {
    const auto equals = argument.find('=');
    if (equals == std::string_view::npos)
        return false;
    name = argument.substr(0, equals);
    value = argument.substr(equals + 1);
    return true;
}

std::string URLUtils::addQueryParamsToUrl(std::string_view url,
                                          const std::multimap<std::string, std::string>& parameters) {
    std::string result(url.substr(0, url.find('#')));
    const auto fragment = url.substr(result.size());

    std::map<std::string, std::string> present;
    StringUtils::GetURLQueryParamsList(result, present);
    char joint = present.empty() ? '?' : '&';
    for (const auto& [name, value] : parameters) {
        result.append(1, joint).append(name).append(1, '=').append(value);
        joint = '&';
    }
    return result.append(fragment);
}

bool URLUtils::parseURLArguments(std::string_view url, std::string_view marker,
                                 std::map<std::string, std::string>& arguments) {
    auto pieces = StringUtils::SplitStrings(queryTextOf(url, marker), "&");
    if (pieces.empty())
        return false;
    if (pieces.front().ends_with('/'))
        pieces.front().pop_back();
    for (const auto& piece : pieces) {
        if (std::string name, value; parseSingleArgument(piece, name, value))
            arguments.emplace(name, value);
    }
    return true;
}

}  // namespace NestoUtils

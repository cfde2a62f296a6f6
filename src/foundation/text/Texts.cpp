#include "foundation/text/Texts.h"

#include <algorithm>

#include <Poco/NumberFormatter.h>
#include <Poco/String.h>

namespace CORVANE_KIVO::CUtility {

bool strFound(const std::vector<std::string>& list, std::string_view text) {
    return std::ranges::find(list, text) != list.end();
}

bool istrFound(const std::vector<std::string>& list, const std::string& text) {
    return std::ranges::any_of(list, [&](const auto& element) { return Poco::icompare(element, text) == 0; });
}

bool integerFound(const std::vector<int>& list, int value) {
    return std::ranges::find(list, value) != list.end();
}

size_t findNthOccurrencePos(std::string_view text, std::string_view pattern, int n) {
    size_t position = n < 0 ? std::string::npos : 0;
    for (; n > 0 && position != std::string::npos; --n)
        position = text.find(pattern, position + 1);
    return position;
}

void stringReplace(std::string& text, const std::string& search, const std::string& replacement) {
    if (!search.empty())
        Poco::replaceInPlace(text, search, replacement);
}

std::string toJsonString(std::string_view text) {
    constexpr std::string_view kEscaped = "\"\\\b\f\n\r\t";
    constexpr std::string_view kEscapeLetters = "\"\\bfnrt";

    std::string json = "\"";
    for (const char character : text) {
        if (const auto index = kEscaped.find(character); index != std::string_view::npos)
            json += {'\\', kEscapeLetters[index]};
        else if (static_cast<unsigned char>(character) < ' ')
            json += "\\u" + Poco::NumberFormatter::formatHex(character, 4);
        else
            json += character;
    }
    return json + '"';
}

std::string escapePercentage(std::string text) {
    stringReplace(text, "%", "%%");
    return text;
}

std::string removeWhiteSpaces(std::string text) {
    const auto surplus =
        std::unique(text.begin(), text.end(), [](char left, char right) { return left == ' ' && right == ' '; });
    text.erase(surplus, text.end());
    return text;
}

KivoStatus parseDisplayNameString(const std::string& displayName, std::string& name, std::string& version) {
    constexpr std::string_view kOpening = " (ver";
    constexpr std::string_view kSpacedOpening = " ( ver";

    auto text = removeWhiteSpaces(displayName);
    if (const auto position = text.find(kSpacedOpening); position != std::string::npos)
        text.replace(position, kSpacedOpening.size(), kOpening);
    if (const auto position = text.rfind(" )"); position != std::string::npos)
        text.erase(position, 1);

    const auto opening = text.find(kOpening);
    const auto closing = text.rfind(')');
    if (opening == std::string::npos || closing == std::string::npos)
        return kErrInvalidDisplayName;
    const auto versionStart = opening + kOpening.size() + 1;
    if (closing < versionStart)
        return kErrInvalidDisplayName;
    name = text.substr(0, opening);
    version = text.substr(versionStart, closing - versionStart);
    return kSuccess;
}

}  // namespace CORVANE_KIVO::CUtility

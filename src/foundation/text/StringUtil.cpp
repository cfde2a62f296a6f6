#include "foundation/text/StringUtil.h"

#include <algorithm>

#include <Poco/String.h>

namespace CORVANE_KIVO::utils::CStringUtil {

int countOccurenceInString(std::string_view text, char character) {
    return static_cast<int>(std::ranges::count(text, character));
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix);
}

std::string toLower(std::string text) {
    Poco::toLowerInPlace(text);
    return text;
}

std::string appendStringsWithSeparator(const std::vector<std::string>& texts, std::string_view separator) {
    std::string joined;
    for (const auto& text : texts) {
        if (!joined.empty() && !text.empty())
            joined += separator;
        joined += text;
    }
    return joined;
}

}  // namespace CORVANE_KIVO::utils::CStringUtil

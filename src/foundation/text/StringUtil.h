#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace CORVANE_KIVO::utils::CStringUtil {

int countOccurenceInString(std::string_view text, char character);

bool endsWith(std::string_view text, std::string_view suffix);

// Lowers the ASCII letters only, whatever locale the host has set.
std::string toLower(std::string text);

// Joins the texts that are not empty.
std::string appendStringsWithSeparator(const std::vector<std::string>& texts, std::string_view separator);

}  // namespace CORVANE_KIVO::utils::CStringUtil

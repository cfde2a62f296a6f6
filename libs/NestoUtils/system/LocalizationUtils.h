// From the user's languages to the maker's locale codes, such as "en_US".
#pragma once

#include <map>
#include <optional>
#include <string>

namespace NestoUtils {

// The locale code of each known spelling of a language tag.
const std::map<std::string, std::string>& GetCorvaneLanguageConversionTable();

// The locale code of a tag such as "zh-Hant-TW" or "pt-PT", found by trying ever shorter forms of it.
std::optional<std::string> Convert1766ToCorvaneLanguage(const std::string& tag);

namespace LocalizationUtils {

// The code of the first preferred language that has one; else the fallback, or "en_US" when that is empty.
std::string GetOSLocale(const std::string& fallback = {});

}  // namespace LocalizationUtils
}  // namespace NestoUtils

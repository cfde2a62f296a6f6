#include "NestoUtils/system/LocalizationUtils.h"

#include <Poco/String.h>

#include "platform/System.h"

namespace NestoUtils {
namespace {

// A bare language belongs to the first of its codes.
constexpr const char* kLocaleCodes[] = {"cs_CZ", "da_DK", "de_DE", "el_GR", "en_US", "en_GB", "es_ES",
                                        "es_LA", "es_NA", "es_MX", "fi_FI", "fr_FR", "fr_CA", "hu_HU",
                                        "it_IT", "ja_JP", "ko_KR", "nb_NO", "nl_NL", "pl_PL", "pt_BR",
                                        "ro_RO", "ru_RU", "sv_SE", "tr_TR", "uk_UA", "zh_CN", "zh_TW"};

constexpr size_t kLengthWithScript = 7;  // "zh-Hant"
constexpr size_t kLengthWithRegion = 5;  // "fr-CA"

std::map<std::string, std::string> makeConversionTable() {
    std::map<std::string, std::string> table{
        {"zh-Hans", "zh_CN"}, {"zh-Hant", "zh_TW"}, {"zh-hk", "zh_TW"}, {"zh_HK", "zh_TW"}};
    for (const std::string code : kLocaleCodes) {
        const auto lower = Poco::toLower(code);
        for (const auto& tag : {code.substr(0, code.find('_')), Poco::replace(lower, '_', '-'), code, lower})
            table.emplace(tag, code);
    }
    return table;
}

// The part before the first "-", or else before the first "_".
std::string languageOf(const std::string& tag) {
    const auto hyphen = tag.find('-');
    return tag.substr(0, hyphen != std::string::npos ? hyphen : tag.find('_'));
}

// Arabic and Hebrew are served in French or English.
std::optional<std::string> localeCodeOf(const std::string& language) {
    if (Poco::icompare(language, "ar") == 0) {
        const auto region = Poco::toLower(platform::localeIdentifier());
        return region == "ar_dz" || region == "ar_tn" || region == "ar_ma" ? "fr_MA" : "en_AE";
    }
    if (Poco::icompare(language, "he") == 0)
        return "en_IL";
    return Convert1766ToCorvaneLanguage(language);
}

}  // namespace

const std::map<std::string, std::string>& GetCorvaneLanguageConversionTable() {
    static const auto table = makeConversionTable();
    return table;
}

std::optional<std::string> Convert1766ToCorvaneLanguage(const std::string& tag) {
    const auto& table = GetCorvaneLanguageConversionTable();
    const auto withRegion = tag.substr(0, kLengthWithRegion);
    const auto lower = Poco::toLower(withRegion);
    for (const auto& form : {tag, tag.substr(0, kLengthWithScript), withRegion, lower, languageOf(lower)}) {
        if (const auto found = table.find(form); found != table.end())
            return found->second;
    }
    return std::nullopt;
}

std::string LocalizationUtils::GetOSLocale(const std::string& fallback) {
    for (const auto& language : platform::preferredLanguages()) {
        if (auto code = localeCodeOf(language))
            return *code;
    }
    return fallback.empty() ? "en_US" : fallback;
}

}  // namespace NestoUtils

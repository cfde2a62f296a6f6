#include "products/ProductTokenManager.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/text/MoroString.h"
#include "foundation/text/Texts.h"
#include "privileged/HelperPlaces.h"

namespace CORVANE_KIVO {
namespace {

using utils::CStringUtil::toLower;

constexpr char kTokenInstallFolder[] = "$installfolder";
constexpr char kTokenLocale[] = "$locale";
constexpr char kLiteralDollar[] = "#*";

// This product's user data does not roam with the user's profile.
constexpr char kNonRoamingProduct[] = "TRVP";

enum class Locale { Expand, Keep };

// One pass over a table. References are resolved against the values as they are written, so the order of the keys
// does not matter.
class Expansion {
public:
    Expansion(const ProductTokens& tokens, const std::string& sapCode, Locale locale)
        : m_tokens(tokens), m_sapCode(sapCode), m_locale(locale) {}

    KivoStatus writeTo(ProductTokens& table) {
        table.clear();
        for (const auto& [key, written] : m_tokens) {
            auto value = key.starts_with('$') ? expand(written) : written;
            if (!value)
                return kErrTokenExpansionFailed;
            CUtility::stringReplace(*value, kLiteralDollar, "$");
            table[key] = std::move(*value);
        }
        return kSuccess;
    }

private:
    std::optional<std::string> expand(const std::string& text) {
        std::string result;
        size_t done = 0;
        for (auto start = text.find('$'); start != std::string::npos; start = text.find('$', done)) {
            const auto end = std::min(text.find('/', start), text.size());
            const auto value = resolve(toLower(text.substr(start, end - start)));
            if (!value)
                return std::nullopt;
            result += text.substr(done, start - done) + *value;
            done = end;
        }
        return result + text.substr(done);
    }

    std::optional<std::string> resolve(const std::string& name) {
        if (name == kTokenLocale && m_locale == Locale::Keep)
            return name;
        const auto own = m_tokens.find(name);
        if (own == m_tokens.end())
            return machineValue(name);
        if (!m_underWay.insert(name).second) {
            logError("CKivoProductTokenManager::processProductTokens: the token %s refers to itself", name.c_str());
            return std::nullopt;
        }
        auto value = expand(own->second);
        m_underWay.erase(name);
        return value;
    }

    std::optional<std::string> machineValue(const std::string& name) const {
        std::string value;
        if (context().getSharedTokenValue(name, value) < 0) {
            logError("can't find the the value of the token: %s", name.c_str());
            return std::nullopt;
        }
        if (name == kTokenUserDataFolder && m_sapCode == kNonRoamingProduct)
            CUtility::stringReplace(value, "Roaming", "Local");
        return value;
    }

    const ProductTokens& m_tokens;
    const std::string& m_sapCode;
    const Locale m_locale;
    std::set<std::string> m_underWay;
};

KivoStatus lookUp(const ProductTokens& table, const std::string& name, std::string& value) {
    const auto found = table.find(toLower(name));
    if (found == table.end()) {
        addReturnData(kReturnToken, name);
        return kErrTokenNotFound;
    }
    value = found->second;
    return kSuccess;
}

}  // namespace

CKivoProductTokenManager::CKivoProductTokenManager(std::string sapCode, ProductTokens entryData)
    : m_sapCode(std::move(sapCode)), m_raw(std::move(entryData)) {}

KivoStatus CKivoProductTokenManager::initFromLumoConfig(const std::string& installFolder, const std::string& locale) {
    m_raw[kTokenInstallFolder] = installFolder;
    return fill(m_raw, locale);
}

KivoStatus CKivoProductTokenManager::initFromDB(int productId, const std::string& locale) {
    ProductTokens stored;
    if (const auto status = database().readProductTokenFromDB(productId, stored); status < 0) {
        logError(
            "CKivoProductTokenManager::initFromDB: readProductTokenFromDB() failed for product id %d, status is %d!",
            productId, status);
        return status;
    }
    return fill(std::move(stored), locale);
}

KivoStatus CKivoProductTokenManager::saveTokensToDB(int productId) const {
    return database().writeProductTokensToDB(productId, m_raw);
}

KivoStatus CKivoProductTokenManager::getTokenValue(const std::string& name, std::string& value) const {
    return lookUp(m_expanded, name, value);
}

KivoStatus CKivoProductTokenManager::getTokenValueByLocale(const std::string& name, const std::string& locale,
                                                           std::string& value) const {
    const auto status = lookUp(m_localePending, name, value);
    if (status >= 0)
        CUtility::stringReplace(value, kTokenLocale, locale);
    return status;
}

std::vector<std::string> CKivoProductTokenManager::getTokenFolders() const {
    std::vector<std::string> folders;
    for (const auto& [name, value] : m_localePending) {
        auto folder = value.substr(0, value.find(kTokenLocale));
        if (folder.size() < value.size())
            folder.erase(folder.rfind('/') + 1);
        if (name.starts_with('$') && folder.starts_with('/'))
            folders.push_back(std::move(folder));
    }
    return folders;
}

std::string CKivoProductTokenManager::getText(const std::string& name) const {
    std::string value;
    getTokenValue(name, value);
    return value;
}

bool CKivoProductTokenManager::getTokenValueAsBool(const std::string& name) const {
    return MoroString(getText(name)).toBool();
}

KivoProductBitType CKivoProductTokenManager::getProductBitType() const {
    const auto bits = getText("Bit");
    if (bits == "32")
        return KivoProductBitType::Bit32;
    return bits == "64" ? KivoProductBitType::Bit64 : KivoProductBitType::All;
}

KivoStatus CKivoProductTokenManager::fill(ProductTokens tokens, const std::string& locale) {
    tokens[kTokenLocale] = locale;
    auto status = processNonLocaleProductTokens(tokens);
    if (status >= 0)
        status = processProductTokens(tokens);
    if (status >= 0)
        allowHelperPlaces();
    return status;
}

// The helper may act in the product's machine-wide folders, for each of its locales: a value that names a locale
// gives the folder above the locale's.
void CKivoProductTokenManager::allowHelperPlaces() const {
    std::vector<std::string> folders;
    for (const auto& [key, value] : m_localePending) {
        if (!key.starts_with('$') || key == kTokenLocale)
            continue;
        const auto locale = value.find(kTokenLocale);
        folders.push_back(locale == std::string::npos ? value : value.substr(0, value.rfind('/', locale)));
    }
    for (auto& folder : HelperPlaces::machineWide(folders))
        context().m_helperPlaces.products.insert(std::move(folder));
}

KivoStatus CKivoProductTokenManager::processNonLocaleProductTokens(const ProductTokens& tokens) {
    return Expansion(tokens, m_sapCode, Locale::Keep).writeTo(m_localePending);
}

KivoStatus CKivoProductTokenManager::processProductTokens(const ProductTokens& tokens) {
    return Expansion(tokens, m_sapCode, Locale::Expand).writeTo(m_expanded);
}

}  // namespace CORVANE_KIVO

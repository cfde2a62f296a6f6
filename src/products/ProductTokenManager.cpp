#include "products/ProductTokenManager.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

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

// A check of the size alone takes the machine's values where it has them, and an empty text, without a word, for
// what neither table knows.
enum class Unknown { Fail, Empty };

// One pass over a table. Each token is expanded once, on a stack of its own rather than the thread's, and its value is
// kept for the other references to it. References are resolved against the values as they are written, so the order
// of the keys does not matter.
class Expansion {
public:
    Expansion(const ProductTokens& tokens, const std::string& sapCode, Locale locale, Unknown unknown = Unknown::Fail)
        : m_tokens(tokens), m_sapCode(sapCode), m_locale(locale), m_unknown(unknown) {}

    KivoStatus writeTo(ProductTokens& table) {
        table.clear();
        for (const auto& [key, written] : m_tokens) {
            auto value = key.starts_with('$') ? valueOf(key) : written;
            if (m_status < 0)
                return m_status;
            CUtility::stringReplace(value, kLiteralDollar, "$");
            table[key] = std::move(value);
        }
        return kSuccess;
    }

private:
    // A token whose value is being expanded, and how far.
    struct Frame {
        std::string name;
        const std::string& text;
        size_t done = 0;
        std::string value;
    };

    // Empty after a failure, which m_status then holds.
    std::string valueOf(const std::string& root) {
        if (const auto known = m_values.find(root); known != m_values.end())
            return known->second;
        std::vector<Frame> stack;
        stack.push_back({root, m_tokens.at(root)});
        m_underWay.insert(root);
        while (!stack.empty() && m_status >= 0) {
            auto& frame = stack.back();
            const auto start = frame.text.find('$', frame.done);
            if (start == std::string::npos) {
                frame.value.append(frame.text, frame.done);
                m_underWay.erase(frame.name);
                auto& value = m_values[frame.name] = std::move(frame.value);
                stack.pop_back();
                if (stack.empty())
                    return value;
                append(stack.back(), value);
                continue;
            }
            const auto end = std::min(frame.text.find('/', start), frame.text.size());
            append(frame, std::string_view(frame.text).substr(frame.done, start - frame.done));
            frame.done = end;
            const auto name = toLower(frame.text.substr(start, end - start));
            if (const auto own = m_tokens.find(name); own == m_tokens.end() || isKeptAsText(name))
                append(frame, isKeptAsText(name) ? name : machineValue(name));
            else if (const auto known = m_values.find(name); known != m_values.end())
                append(frame, known->second);
            else if (!m_underWay.insert(name).second && fail(kErrTokenExpansionFailed))
                logError("CKivoProductTokenManager::processProductTokens: the token %s refers to itself", name.c_str());
            else if (m_status >= 0)
                stack.push_back({name, own->second});
        }
        return {};
    }

    bool isKeptAsText(const std::string& name) const { return name == kTokenLocale && m_locale == Locale::Keep; }

    void append(Frame& frame, std::string_view text) {
        m_produced += text.size();
        if (m_produced <= kMaxExpandedTokensSize)
            frame.value.append(text);
        else if (fail(kErrTokensTooLarge))
            logError("CKivoProductTokenManager::processProductTokens: the tokens of %s expand past %zu bytes, the "
                     "configuration is refused",
                     m_sapCode.c_str(), kMaxExpandedTokensSize);
    }

    std::string machineValue(const std::string& name) {
        std::string value;
        if (context().getSharedTokenValue(name, value) < 0) {
            value.clear();
            if (m_unknown == Unknown::Fail && fail(kErrTokenExpansionFailed))
                logError("can't find the the value of the token: %s", name.c_str());
            return value;
        }
        if (name == kTokenUserDataFolder && m_sapCode == kNonRoamingProduct)
            CUtility::stringReplace(value, "Roaming", "Local");
        return value;
    }

    // Whether this is the first failure, and one to be logged.
    bool fail(KivoStatus status) {
        if (m_status < 0)
            return false;
        m_status = status;
        return m_unknown == Unknown::Fail;
    }

    const ProductTokens& m_tokens;
    const std::string& m_sapCode;
    const Locale m_locale;
    const Unknown m_unknown;
    std::map<std::string, std::string> m_values;  // of the tokens expanded so far
    std::set<std::string> m_underWay;
    size_t m_produced = 0;
    KivoStatus m_status = kSuccess;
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
    auto& places = context().m_helperPlaces;
    for (auto& folder : HelperPlaces::machineWide(folders))
        places.products.insert(std::move(folder));
    if (const auto installFolder = getInstallFolder(); installFolder.starts_with('/'))
        places.installFolders.insert(installFolder);
}

KivoStatus CKivoProductTokenManager::processNonLocaleProductTokens(const ProductTokens& tokens) {
    return Expansion(tokens, m_sapCode, Locale::Keep).writeTo(m_localePending);
}

KivoStatus CKivoProductTokenManager::checkExpandedSize(const std::string& sapCode, ProductTokens entryData,
                                                       const std::string& installFolder, const std::string& locale) {
    entryData[kTokenInstallFolder] = installFolder;
    entryData[kTokenLocale] = locale;
    ProductTokens expanded;
    for (const auto pass : {Locale::Keep, Locale::Expand}) {
        if (Expansion(entryData, sapCode, pass, Unknown::Empty).writeTo(expanded) == kErrTokensTooLarge)
            return kErrTokensTooLarge;
    }
    return kSuccess;
}

KivoStatus CKivoProductTokenManager::processProductTokens(const ProductTokens& tokens) {
    return Expansion(tokens, m_sapCode, Locale::Expand).writeTo(m_expanded);
}

}  // namespace CORVANE_KIVO

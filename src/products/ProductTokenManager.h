#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "foundation/Enumerations.h"

namespace CORVANE_KIVO {

// The data of a product's entry in the remote configuration, by lower-case key.
using ProductTokens = std::map<std::string, std::string>;

// Far above what the tokens of any product expand to, and far below what would starve a host of memory.
inline constexpr size_t kMaxExpandedTokensSize = 16 << 20;

// One product's $-tokens and plain settings.
//
// The value of a key that begins with "$" may refer to the product's other tokens and to the machine's. A reference
// runs from a "$" to the next "/", and all are expanded when the table is filled. In any value "#*" stands for a
// literal "$".
class CKivoProductTokenManager {
public:
    CKivoProductTokenManager() = default;
    CKivoProductTokenManager(std::string sapCode, ProductTokens entryData);

    // These fill the table from the entry's data or from its stored copy, and add "$locale". A reference that is
    // unknown or leads back to itself gives kErrTokenExpansionFailed; tokens that together expand past
    // kMaxExpandedTokensSize give kErrTokensTooLarge.
    KivoStatus initFromLumoConfig(const std::string& installFolder, const std::string& locale);
    KivoStatus initFromDB(int productId, const std::string& locale);

    // kErrTokensTooLarge when an entry's tokens would expand past the limit once the table is filled for a product in
    // `installFolder` and `locale`, with the machine's values.
    static KivoStatus checkExpandedSize(const std::string& sapCode, ProductTokens entryData,
                                        const std::string& installFolder, const std::string& locale);

    // Stores the entry's data and "$installfolder", unexpanded.
    KivoStatus saveTokensToDB(int productId) const;

    // The name is matched ignoring case. An unknown one gives kErrTokenNotFound, leaves `value` as it was and is put
    // into the return data.
    KivoStatus getTokenValue(const std::string& name, std::string& value) const;
    KivoStatus getTokenValueByLocale(const std::string& name, const std::string& locale, std::string& value) const;

    // The folders that the $-tokens stand for whatever the locale: each value that is a path, up to the last "/"
    // before its first "$locale".
    std::vector<std::string> getTokenFolders() const;

    // A missing token reads as the empty text.
    std::string getText(const std::string& name) const;
    bool getTokenValueAsBool(const std::string& name) const;

    std::string getProductName() const { return getText("ProductName"); }
    std::string getProductDisplayName() const { return getText("DisplayName"); }
    std::string getFamilyName() const { return getText("FamilyName"); }
    std::string getFennHostName() const { return getText("HostNameForFXRS"); }
    std::string getIconPath() const { return getText("$IconPath"); }
    std::string getInstallFolder() const { return getText("$installfolder"); }
    std::string getVersion() const { return getText("ProductVersion"); }
    std::string getRequiredKivoVersion() const { return getText("MinKivoVersion"); }
    std::string getMinMoroVersion() const { return getText("MinMoroVersion"); }
    std::string getPluginsMigrationPhase() const { return getText("PluginsMigration"); }
    std::string getHyloHostCode() const { return getText("HyloHostCode"); }
    std::string getSelkAppId() const { return getText("SelkAppID"); }
    KivoProductBitType getProductBitType() const;
    bool shouldCreateZentuStoreFolder() const { return getText("SupportsTarn") != "false"; }

private:
    KivoStatus fill(ProductTokens tokens, const std::string& locale);
    KivoStatus processNonLocaleProductTokens(const ProductTokens& tokens);
    KivoStatus processProductTokens(const ProductTokens& tokens);
    void allowHelperPlaces() const;

    std::string m_sapCode;
    ProductTokens m_raw;
    ProductTokens m_expanded;
    ProductTokens m_localePending;  // expanded but for "$locale"
};

}  // namespace CORVANE_KIVO

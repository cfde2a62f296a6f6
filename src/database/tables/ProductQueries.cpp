// Looks products up in the system database, and reads which extensions are mapped to them.
#include <algorithm>

#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"
#include "foundation/text/Texts.h"

namespace CORVANE_KIVO {
namespace {

using Specifiers = std::map<int, std::string>;

// Kept open at the end, so that a further "and" condition can be appended; its value is then bound
// after the name and the suite.
constexpr char kSelectSpecifierByDisplayName[] =
    "SELECT Specifier FROM Tb_ProductInfo WHERE DisplayName=? and SuiteID<=?";

// Products store their state as text, so the queries below bind this text and not the enum value.
std::string installed() {
    return CUtility::getProductStateString(ProductState::Installed);
}

// Cuts a text that is too long, and fills the rest of the field with zeros.
void fill(std::span<char> field, const std::string& text) {
    // The field must hold at least one character, because size() - 1 would wrap round for an empty
    // one. A field of 4 given "abcdef" ends up with "abc" and a closing zero, which the preceding
    // fill supplies.
    std::ranges::fill(field, '\0');
    text.copy(field.data(), field.size() - 1);
}

// The condition is pasted into the statement, so it has to be constant text with its variable
// parts bound through `values`. The map orders the result by product id.
Specifiers selectSpecifiers(sql::Session& session, const std::string& condition, const sql::Values& values) {
    Specifiers specifiers;
    for (auto& [prodId, specifier] :
         session.selectRows<int, std::string>("SELECT ProdID,Specifier FROM Tb_ProductInfo WHERE " + condition, values))
        specifiers.emplace(prodId, std::move(specifier));
    return specifiers;
}

// Passes on the status of selectCounted(), which lets callers report a product that does not
// exist. The same rule holds for the condition as in selectSpecifiers().
KivoStatus selectId(sql::Session& session, const std::string& condition, const sql::Values& values, int& prodId) {
    return sql::selectCounted(session, "SELECT COUNT(*),ProdID FROM Tb_ProductInfo WHERE " + condition, values, prodId);
}

// Reads by position, so it fits only the column order of the query in getProductInfoList(). State
// and locales arrive as texts and are converted after the read.
ProductPcdInfo productOf(const sql::Row& row) {
    ProductPcdInfo product;
    std::string locales;
    std::string state;
    row.read(product.id, product.specifier, product.installPath, locales, product.version, state);
    product.state = CUtility::getProductState(state);
    logTrace("CORVANE_KIVO::CKivoProductEnumerator::getProductInfoList specifier:%s||            "
             "installationPath:%s||localeList:%s",
             product.specifier.c_str(), product.installPath.c_str(), locales.c_str());
    product.getLocale(locales);
    return product;
}

// The mappings may lie in the user's database while the products do not, so no statement can join the two.
Result<std::vector<int>> productsOfExtension(int extId, const sql::Step& mappingStep, sql::Session* mappings,
                                             const sql::Step& productStep, sql::Session* products) {
    // First gathers the mapped ids, then removes those the product table does not know. Mapped to
    // 10, 12 and 15 with 10 and 15 known, the result is 10 and 15.
    std::vector<int> prodIds;
    auto status = sql::run(mappingStep, mappings, [&](sql::Session& session) {
        prodIds = session.selectColumn<int>("SELECT ProdID FROM Tb_ExtProductMap WHERE ExtID=?", {extId});
    });
    // Without the mappings there is nothing to filter, so the second database is not asked.
    if (status < 0)
        return {status};
    status = sql::run(productStep, products, [&](sql::Session& session) {
        const auto known = session.selectColumn<int>(
            "SELECT ProdID FROM Tb_ProductInfo WHERE SuiteID<=? ORDER BY ProdID", {kLatestSuite});
        // binary_search() needs sorted input, which the ORDER BY ProdID of the query above
        // provides; dropping it would make known products vanish from the result.
        std::erase_if(prodIds, [&](int prodId) { return !std::ranges::binary_search(known, prodId); });
    });
    // If the second step fails, the value may still be the unfiltered list, so callers have to
    // look at the status before using it.
    return {status, std::move(prodIds)};
}

}  // namespace

// Includes products in any state; getInstalledProductSpeciferAndId() is the variant for installed
// ones.
KivoStatus CKivoDBWrapper::getProductSpeciferAndId(Specifiers& specifiers) const {
    logDebug("CKivoDBWrapper::getProductSpeciferAndId");
    return readSystem("getProductSpeciferAndId", [&](sql::Session& session) {
        specifiers = selectSpecifiers(session, "SuiteID<=?", {kLatestSuite});
    });
}

// Returns products in any state, but not the virtual one.
KivoStatus CKivoDBWrapper::getProductInfoList(std::vector<ProductPcdInfo>& products) const {
    return readSystem("getProductInfoList", [&](sql::Session& session) {
        // Rows are gathered apart and appended at the end, so a read that breaks off adds nothing
        // to the caller's list. What the list held before is kept.
        std::vector<ProductPcdInfo> found;
        session.forEachRow("SELECT ProdID,Specifier,AppPath,LocaleInfo,ProdVersion,ProdState FROM Tb_ProductInfo "
                           "WHERE ProdID<>? and SuiteID<=?",
                           {kVirtualProductId, kLatestSuite},
                           [&](const sql::Row& row) { found.push_back(productOf(row)); });
        std::ranges::move(found, std::back_inserter(products));
    });
}

// Replaces the contents of `specifiers`, with the same suite limit as getProductSpeciferAndId()
// and the state as an additional condition.
KivoStatus CKivoDBWrapper::getInstalledProductSpeciferAndId(Specifiers& specifiers) const {
    return readSystem("getInstalledProductSpeciferAndId", [&](sql::Session& session) {
        specifiers = selectSpecifiers(session, "SuiteID<=? and ProdState=?", {kLatestSuite, installed()});
    });
}

// The order is by display name although that name is not returned, so callers can show the list as
// it comes.
KivoStatus CKivoDBWrapper::getProductSpecifierList(std::vector<std::string>& specifiers) const {
    return readSystem("getProductSpecifierList", [&](sql::Session& session) {
        specifiers = session.selectColumn<std::string>(
            "SELECT Specifier FROM Tb_ProductInfo WHERE SuiteID<=? AND ProdState=? ORDER BY DisplayName",
            {kLatestSuite, installed()});
    });
}

// Appends to `products` without clearing it. The texts go through fill(), so one longer than its
// field is shortened without notice.
KivoStatus CKivoDBWrapper::getAllProductInfo(std::vector<InstalledProductInfo>& products) const {
    return readSystem("getAllProductInfo", [&](sql::Session& session) {
        for (const auto& [name, family, version] : session.selectRows<std::string, std::string, std::string>(
                 "SELECT ProdName,FamilyName,ProdVersion FROM Tb_ProductInfo WHERE SuiteID<=? and ProdState=?",
                 {kLatestSuite, installed()})) {
            auto& product = products.emplace_back();
            fill(product.ProdName, name);
            fill(product.FamilyName, family);
            fill(product.ProdVersion, version);
        }
    });
}

// Uses the same conditions as getProductSpecifierList(), so the two agree on what counts; change
// them together.
KivoStatus CKivoDBWrapper::getProductCount(int& count) const {
    return readSystem("getProductCount", [&](sql::Session& session) {
        count = session.count("SELECT count(*) FROM Tb_ProductInfo WHERE SuiteID<=? AND ProdState=?",
                              {kLatestSuite, installed()});
    });
}

KivoStatus CKivoDBWrapper::getProductIdByName(const std::string& prodName, int& prodId) const {
    return readSystem("getProductIdByName", [&](sql::Session& session) {
        return selectId(session, "ProdName=? and SuiteID<=?", {prodName, kLatestSuite}, prodId);
    });
}

KivoStatus CKivoDBWrapper::getProductIdByDisplayName(const std::string& displayText, int& prodId) const {
    return readSystem("getProductIdByDisplayName", [&](sql::Session& session) {
        // The text may be a display name with a version in it. If it parses, the version must
        // match too, and there is no second try with the whole text when no product fits.
        if (std::string name, version; CUtility::parseDisplayNameString(displayText, name, version) == kSuccess)
            return selectId(session, "DisplayName=? and ProdVersion=? and SuiteID<=?", {name, version, kLatestSuite},
                            prodId);
        // A text that does not parse is taken as a plain display name, whatever the version of the
        // product.
        return selectId(session, "DisplayName=? and SuiteID<=?", {displayText, kLatestSuite}, prodId);
    });
}

// The output fields are listed in the order of the columns after COUNT(*); a column added to one
// list has to be added to the other at the same place.
KivoStatus CKivoDBWrapper::getProductInfoByProductId(int prodId, KivoProductInfoInternal& info) const {
    return readSystem("getProductInfoByProductId", [&](sql::Session& session) {
        return sql::selectCounted(session,
                                  "SELECT COUNT(*),ProdID,ProdName,DisplayName,FamilyName,ProdVersion,Specifier,"
                                  "AppPath,LocaleInfo FROM Tb_ProductInfo WHERE ProdID=? and SuiteID<=?",
                                  {prodId, kLatestSuite}, info.id, info.name, info.displayName, info.familyName,
                                  info.version, info.specifier, info.installPath, info.locales);
    });
}

// A cheaper form of getProductInfoByProductId() for callers that need only these two texts; the
// suite limit is the same.
KivoStatus CKivoDBWrapper::getProductNameAndVersionById(int prodId, std::string& prodName, std::string& version) const {
    return readSystem("getProductNameAndVersionById", [&](sql::Session& session) {
        return sql::selectCounted(
            session, "SELECT COUNT(*),ProdName,ProdVersion FROM Tb_ProductInfo WHERE ProdID=? AND SuiteID<=?",
            {prodId, kLatestSuite}, prodName, version);
    });
}

// Limited by suite, whereas getProductIdfromSpecifier() finds the product in any suite and also
// passes on the status of selectId().
KivoStatus CKivoDBWrapper::getProductIdBySpecifier(const std::string& specifier, int& prodId) const {
    return readSystem("getProductIdBySpecifier", [&](sql::Session& session) {
        session.selectOne("SELECT ProdID FROM Tb_ProductInfo WHERE Specifier=? AND SuiteID<=?",
                          {specifier, kLatestSuite}, prodId);
    });
}

// A display name can belong to several versions, and this query does not choose between them. Use
// getProductSpecifierByDisplayNameAndVersion() where the version matters.
KivoStatus CKivoDBWrapper::getProductSpecifierByDisplayName(const std::string& displayName,
                                                            std::string& specifier) const {
    return readSystem("getProductSpecifierByDisplayName", [&](sql::Session& session) {
        session.selectOne(kSelectSpecifierByDisplayName, {displayName, kLatestSuite}, specifier);
    });
}

KivoStatus CKivoDBWrapper::getProductSpecifierByDisplayNameAndVersion(const std::string& displayName,
                                                                      const std::string& version,
                                                                      std::string& specifier) const {
    return readSystem("getProductSpecifierByDisplayNameAndVersion", [&](sql::Session& session) {
        // For this one name, in either of the two spellings, the version is ignored; any other
        // spelling such as "OTHERS" takes the branch that compares it.
        if (displayName == "Others" || displayName == "others")
            session.selectOne(kSelectSpecifierByDisplayName, {displayName, kLatestSuite}, specifier);
        else
            session.selectOne(std::string(kSelectSpecifierByDisplayName) + " and ProdVersion=?",
                              {displayName, kLatestSuite, version}, specifier);
    });
}

// The value read is the DisplayName column, found through ProdName.
KivoStatus CKivoDBWrapper::getProductSpecifierByName(const std::string& prodName, std::string& displayName) const {
    return readSystem("getProductSpecifierByName", [&](sql::Session& session) {
        session.selectOne("SELECT DisplayName FROM Tb_ProductInfo WHERE ProdName=? and SuiteID<=?",
                          {prodName, kLatestSuite}, displayName);
    });
}

KivoStatus CKivoDBWrapper::getProductInfoBySpecifier(const std::string& specifier, ProductInfo& info) const {
    return readSystem("getProductInfoBySpecifier", [&](sql::Session& session) {
        // Read into strings first, because the members of `info` are fixed fields that fill() has
        // to cut and terminate.
        std::string displayName;
        std::string version;
        session.selectOne("SELECT DisplayName,ProdVersion FROM Tb_ProductInfo WHERE Specifier=? AND SuiteID<=?",
                          {specifier, kLatestSuite}, displayName, version);
        fill(info.DisplayName, displayName);
        fill(info.ProdVersion, version);
    });
}

// Carries no suite limit, so it also finds products newer than kLatestSuite.
KivoStatus CKivoDBWrapper::getProductIdfromSpecifier(const std::string& specifier, int& prodId) const {
    return readSystem("getProductIdfromSpecifier",
                      [&](sql::Session& session) { return selectId(session, "Specifier=?", {specifier}, prodId); });
}

// Returns one specifier per installed product with that display name. Unlike
// getProductSpecifierList() it sets neither a suite limit nor an order.
KivoStatus CKivoDBWrapper::getProductSpecifierListByDisplayName(const std::string& displayName,
                                                                std::vector<std::string>& specifiers) const {
    return readSystem("getProductSpecifierListByDisplayName", [&](sql::Session& session) {
        specifiers = session.selectColumn<std::string>(
            "SELECT Specifier FROM Tb_ProductInfo WHERE DisplayName=? AND ProdState=?", {displayName, installed()});
    });
}

// Counts the rows sharing the display name, whatever their state or suite, so the number can
// exceed the length of the list from getProductSpecifierListByDisplayName().
KivoStatus CKivoDBWrapper::getProductVersionsCount(int& count, const std::string& displayName) const {
    return readSystem("getProductVersionsCount", [&](sql::Session& session) {
        count = session.count("SELECT count(*) FROM Tb_ProductInfo WHERE DisplayName=?", {displayName});
    });
}

// An extension without known products gives an empty list and no error, in contrast to
// getProductCountByExtId(). On failure prodIds is left as it was.
KivoStatus CKivoDBWrapper::getProductIdListByExtId(int extId, std::vector<int>& prodIds) const {
    const sql::Step step("getProductIdListByExtId");
    auto products = productsOfExtension(extId, step, m_session, step, m_systemSession.get());
    if (!products.failed())
        prodIds = std::move(products.value);
    return products.status;
}

// Counts only mapped products that the product table knows within the suite limit. The two steps
// carry different names, which tells a failure on the mappings from one on the products.
KivoStatus CKivoDBWrapper::getProductCountByExtId(int extId, unsigned long& count) const {
    const auto products =
        productsOfExtension(extId, "getProductIDByExtId", m_session, "getProductCountByExtId", m_systemSession.get());
    if (products.failed())
        return products.status;
    // Having no products is reported as kErrDBNotFound, and count is not written, so a caller
    // never receives a count of 0 from here.
    if (products.value.empty())
        return kErrDBNotFound;
    count = products.value.size();
    return kSuccess;
}

// Returns the mapping table as three parallel lists: the entries at one index belong to the same
// mapping. The order by ExtID keeps the mappings of an extension together.
KivoStatus CKivoDBWrapper::getExtensionProductStates(std::vector<int>& extIds, std::vector<int>& prodIds,
                                                     std::vector<std::string>& states) const {
    logInfo("CKivoDBWrapper::getExtensionProductStates");
    return read("getExtensionProductStates", [&](sql::Session& session) {
        // All three are cleared together, as leftovers in one of them would shift its entries
        // against the others.
        extIds.clear();
        prodIds.clear();
        states.clear();
        session.forEachRow("SELECT ExtID, ProdID, State FROM Tb_ExtProductMap ORDER BY ExtID", {},
                           [&](const sql::Row& row) {
                               // Each row grows the three lists by one entry and reads straight
                               // into it, which keeps their lengths equal.
                               row.read(extIds.emplace_back(), prodIds.emplace_back(), states.emplace_back());
                           });
    });
}

}  // namespace CORVANE_KIVO

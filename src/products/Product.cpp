#include "products/Product.h"

#include <algorithm>
#include <string_view>

#include "KivoSettings.h"
#include "database/KivoDBWrapper.h"
#include "database/Scopes.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/text/Versions.h"
#include "products/SelkWrapper.h"
#include "products/VirtualProduct.h"

namespace CORVANE_KIVO {
namespace {

KivoSuiteId suiteNamed(std::string_view name) {
    using Suite = std::pair<std::string_view, KivoSuiteId>;
    constexpr Suite kEarlierSuites[] = {{"2013", 0}, {"2014", 1}, {"2014.A", 2}, {"2015", 3}, {"2016", 4},
                                        {"2017", 5}, {"2018", 6}, {"ORLENN", 6}, {"2019", 7}, {"2020", 8}};
    const auto suite = std::ranges::find(kEarlierSuites, name, &Suite::first);
    return suite == std::end(kEarlierSuites) ? kLatestSuite : suite->second;
}

void takeUnlessEmpty(std::string& field, std::string value) {
    if (!value.empty())
        field = std::move(value);
}

KivoStatus getMachineToken(const CProduct& product, const std::string& name, std::string& value) {
    logTrace("token %s is not a product( %s ) token, get shared token...", name.c_str(), product.m_specifier.c_str());
    return context().getSharedTokenValue(name, value);
}

KivoStatus failedFor(const CProduct& product, const char* operation, const char* step, KivoStatus status) {
    logError("CProduct::%s: %s() failed for product %s, status = %d!", operation, step, product.m_name.c_str(), status);
    return status;
}

}  // namespace

CProduct::CProduct(const ProductPcdInfo& record, ProductTokens entryData, int id)
    : m_tokenMgr(CUtility::getSapCodeFromSpecifier(record.specifier), std::move(entryData)) {
    m_id = id;
    m_name = m_displayName = record.displayName;
    m_version = record.version;
    m_specifier = record.specifier;
    m_locales = record.locales;
    m_currentLocale = record.locale;
    m_installFolder = record.installPath;
    m_hyloPluginInstallFolder = record.hyloPluginInstallFolder;
    m_hyloPluginDataFolder = record.hyloPluginDataFolder;
    m_isUWP = record.isUWP;
    m_state = record.state;
}

CProduct::CProduct(const ProductPcdInfo& record) : CProduct(record, {}, ProductData().m_id) {}

CProduct::CProduct(const CVirtualProduct& product) {
    m_id = product.m_id;
    m_specifier = product.m_specifier;
    m_name = product.m_name;
    m_displayName = product.m_displayName;
    m_familyName = product.m_familyName;
}

KivoStatus CProduct::initFromLumoConfig(const std::string& kivoLocale) {
    constexpr char kOperation[] = "initFromLumoConfig";
    if (const auto status = initializeTokenManager(chooseLocale(kOperation, kivoLocale)); status < 0)
        return status;
    if (const auto status = checkKivoVersionCompatibility(); status < 0)
        return status;
    if (const auto status = applyTokens(kOperation); status < 0)
        return status;

    if (context().m_isNewSystemDB) {
        logTrace("CProduct::initFromLumoConfig: fresh DB, updateProductInfo in DB for product %s", m_name.c_str());
        updateProductInfoinDB();
    } else {
        logInfo("Product %s is newly installed and not in DB, needs elevated privileges to write, so defer db update",
                m_name.c_str());
        context().m_isProductTableUpToDate = false;
    }
    return kSuccess;
}

KivoStatus CProduct::initFromDB(const std::string& kivoLocale) {
    constexpr char kOperation[] = "initFromDB";
    const auto& locale = chooseLocale(kOperation, kivoLocale);
    if (const auto status = database().loadProduct(*this); status < 0)
        return failedFor(*this, kOperation, "loadProduct", status);

    logTrace("CProduct::initFromDB: init product %s's token manager( productId %d, locale %s )...", m_name.c_str(),
             m_id, locale.c_str());
    if (const auto status = m_tokenMgr.initFromDB(m_id, locale); status < 0)
        return failedFor(*this, kOperation, "m_tokenMgr.initFromDB", status);
    return applyTokens(kOperation);
}

KivoStatus CProduct::initializeTokenManager(const std::string& locale) {
    const auto status = m_tokenMgr.initFromLumoConfig(m_installFolder, locale);
    return status < 0 ? failedFor(*this, "initializeTokenManager", "m_tokenMgr.initFromLumoConfig", status) : status;
}

const std::string& CProduct::chooseLocale(const char* operation, const std::string& kivoLocale) const {
    logTrace("CProduct::%s: kivo locale is %s, the locale of product %s is %s", operation, kivoLocale.c_str(),
             m_specifier.c_str(), m_currentLocale.c_str());
    return m_currentLocale.empty() ? kivoLocale : m_currentLocale;
}

KivoStatus CProduct::applyTokens(const char* operation) {
    takeUnlessEmpty(m_name, m_tokenMgr.getProductName());
    takeUnlessEmpty(m_displayName, m_tokenMgr.getProductDisplayName());
    m_familyName = m_tokenMgr.getFamilyName();
    m_fennHostName = m_tokenMgr.getFennHostName();
    m_iconPath = m_tokenMgr.getIconPath();
    logTrace("CProduct::%s: icon path is %s", operation, m_iconPath.c_str());
    m_bitType = m_tokenMgr.getProductBitType();
    m_suite = suiteNamed(m_tokenMgr.getText("suite"));

    const auto status = m_tokenMgr.shouldCreateZentuStoreFolder() ? createZentuStore() : kSuccess;
    return status < 0 ? failedFor(*this, operation, "createProductZentuStore", status) : status;
}

KivoStatus CProduct::checkKivoVersionCompatibility() const {
    const auto required = m_tokenMgr.getRequiredKivoVersion();
    if (required.empty() || CUtility::compareVersion(required, settings::kLibraryVersion) <= 0)
        return kSuccess;
    logTrace("CProduct::checkKivoVersionCompatibility: product's MinKivoVersion is %s, not meet "
             "requirement, ignore it!",
             required.c_str());
    addReturnData("productName", m_tokenMgr.getProductName());
    addReturnData("productVersion", required);
    return kErrLibraryTooOld;
}

KivoStatus CProduct::saveToDB() const {
    return database().saveProduct(*this);
}

// The row and its tokens are stored together: a product whose row is there has its tokens too.
KivoStatus CProduct::updateProductInfoinDB() const {
    constexpr char kOperation[] = "updateProductInfoinDB";
    logTrace("CProduct::updateProductInfoinDB: save product %s in DB", m_name.c_str());
    const ScopedSession machine(true);
    ScopedTransaction transaction;
    if (const auto status = transaction.status(); status < 0)
        return failedFor(*this, kOperation, "beginTransaction", status);
    if (const auto status = saveToDB(); status < 0)
        return failedFor(*this, kOperation, "saveToDB", status);
    if (const auto status = m_tokenMgr.saveTokensToDB(m_id); status < 0)
        return failedFor(*this, kOperation, "saveTokensToDB", status);
    const auto status = transaction.commit();
    return status < 0 ? failedFor(*this, kOperation, "commit", status) : status;
}

KivoStatus CProduct::getTokenValue(const std::string& name, std::string& value) const {
    return m_tokenMgr.getTokenValue(name, value) < 0 ? getMachineToken(*this, name, value) : kSuccess;
}

KivoStatus CProduct::getTokenValueByLocale(const std::string& name, const std::string& locale,
                                           std::string& value) const {
    return m_tokenMgr.getTokenValueByLocale(name, locale, value) < 0 ? getMachineToken(*this, name, value) : kSuccess;
}

std::string CProduct::getSAPCode() const {
    return CUtility::getSapCodeFromSpecifier(m_specifier);
}

bool CProduct::isMinMoroVersion3() const {
    return isCommonHyloVersion(m_tokenMgr.getMinMoroVersion());
}

bool CProduct::isRunning() const {
    return !m_specifier.empty() && !context().m_isSysteDBReadOnly && CSelkWrapper::isAppRunning(m_specifier);
}

bool CProduct::isSelkEndpointAvailable() const {
    const auto appId = m_tokenMgr.getSelkAppId();
    logInfo("isSelkEndpointAvailable called for product selkAppId : %s", appId.c_str());
    return CSelkWrapper::isAvailableEndPoints(appId);
}

KivoStatus CProduct::disableExtension(ExtIdDbInfo handle, CKivoDisableCallback& callback, int userId) const {
    return disableAs("CProduct", handle, callback, userId);
}

bool isCommonHyloVersion(const std::string& minMoroVersion) {
    return !minMoroVersion.empty() && CUtility::compareVersion(minMoroVersion, "3.0") >= 0;
}

}  // namespace CORVANE_KIVO

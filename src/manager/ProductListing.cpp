// Joins the installed applications with their entries in the remote configuration.
#include <algorithm>
#include <optional>
#include <utility>

#include "KivoSettings.h"
#include "analytics/KivoAnalytics.h"
#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "foundation/Locations.h"
#include "foundation/Log.h"
#include "foundation/text/Versions.h"
#include "manager/ExtensionManager.h"
#include "manager/ProductSync.h"
#include "products/KivoProductEnumerator.h"
#include "products/ProductCatalogue.h"
#include "products/ProductTokenManager.h"
#include "products/config/LumoConfigQueries.h"
#include "products/config/WebLumoConfigParser.h"

namespace CORVANE_KIVO {
namespace {

using EntriesBySapCode = std::map<std::string, std::vector<ProductCfgInfo>>;

constexpr int kEnumeratedPercent = 75;
constexpr char kNoStoredVersion[] = "0";

// The stored version is only ever raised.
void updateKivoCoreLibVersionInDB() {
    logTrace("CExtensionManager::updateKivoCoreLibVersionInDB");
    std::string stored;
    if (const auto status = database().getKivoVersionFromDB(stored); status < 0) {
        logFailure(status,
                   "CExtensionManager::initProductList: failed to get KivoCoreLibVersion from DB, status is %d!");
        return;
    }
    if (stored.empty())
        logDebug("CExtensionManager::initProductList: KivoCoreLibVersion does not exist in DB!");
    else if (CUtility::compareVersion(stored, settings::kLibraryVersion) < 0)
        logDebug("CExtensionManager::initProductList: KivoCoreLibVersion in DB is %s, lower than %s", stored.c_str(),
                 settings::kLibraryVersion);
    else
        return;
    if (const auto status = database().updateKivoVersion(); status < 0)
        logFailure(status,
                   "CExtensionManager::initProductList: failed to update KivoCoreLibVersion in DB, status = %d!");
}

// Also gives the catalogue what the entries say whether or not their product is installed.
EntriesBySapCode takeInEntries(std::vector<ProductCfgInfo> entries) {
    EntriesBySapCode bySapCode;
    for (auto& entry : entries) {
        if (entry.id == kVirtualProductId)
            catalogue().initNonTarnFileType(kVirtualProductId, entry.data);
        if (entry.sapCode.empty())
            continue;
        catalogue().addHyloHost(entry.sapCode, entry.minVersion, entry.data);
        auto& ofProduct = bySapCode[entry.sapCode];
        ofProduct.push_back(std::move(entry));
    }
    return bySapCode;
}

std::optional<ProductCfgInfo> entryFor(const ProductPcdInfo& record, const EntriesBySapCode& entries) {
    const auto candidates = entries.find(record.sapCode);
    if (candidates == entries.end())
        return std::nullopt;
    auto entry = CUtility::getLumoConfigForProduct(candidates->second, record);
    if (!entry)
        logInfo("CExtensionManager::initProductList(): for SAPCODE: %s minVersion in LumoConfig is greater than the "
                "actual version of the product installed (%s)",
                record.sapCode.c_str(), record.version.c_str());
    return entry;
}

// Whether the entry's tokens stay within their limit for each installed product that it may serve, with the folder
// and locale that its table will hold, or for none.
bool fitsEveryProduct(const ProductCfgInfo& entry, const std::vector<ProductPcdInfo>& installed) {
    const auto& locale = context().m_locale;
    bool isChecked = false;
    for (const auto& record : installed) {
        if (record.sapCode != entry.sapCode)
            continue;
        isChecked = true;
        if (CKivoProductTokenManager::checkExpandedSize(entry.sapCode, entry.data, record.installPath,
                                                        record.locale.empty() ? locale : record.locale) < 0)
            return false;
    }
    return isChecked || CKivoProductTokenManager::checkExpandedSize(entry.sapCode, entry.data, "", locale) >= 0;
}

// A configuration whose tokens would swell past their limit is refused whole.
KivoStatus readLumoConfig(const std::string& path, const std::vector<ProductPcdInfo>& installed,
                          std::vector<ProductCfgInfo>& entries, std::string& version) {
    if (const auto status = CWebLumoConfigParser::parse(path, context().m_locale, installed, entries, version);
        status < 0)
        return status;
    for (const auto& entry : entries) {
        if (!fitsEveryProduct(entry, installed))
            return logAndReturn(kErrTokensTooLarge,
                                "CExtensionManager::initProductList: the tokens of %s in LumoConfig file %s expand "
                                "past %zu bytes, status = %d!",
                                entry.sapCode.c_str(), path.c_str(), kMaxExpandedTokensSize, kErrTokensTooLarge);
    }
    return kSuccess;
}

void reportFailedInit(const char* operation, KivoStatus status, const CProduct& product) {
    const auto message = std::string("CExtensionManager::initProductList: ") + operation +
                         "() failed with status = " + std::to_string(status) + ", for the product " +
                         product.m_specifier;
    logError("%s", message.c_str());
    KivoAnalytics::sendInitProductListFailureDebugEvent({status, 0, message}, context().m_sessionId);
}

const CProduct& addToCatalogue(CProduct product) {
    return *catalogue().m_productList.emplace_back(std::make_shared<CProduct>(std::move(product)));
}

bool needsPhase1Migration(const CProduct& product) {
    return product.isOrvoPluginMigrationRequired() && product.isPhase1PluginMigrationRequired() &&
           product.autoMigrationEnabled();
}

void triggerMigrationOnInstall(const CProduct& product) {
    ProductSync::triggerPhase1MigrationWrapper(
        product, product.forceMigrationEnabled() ? MigrationTrigger::AppInstallForced : MigrationTrigger::AppInstall);
}

bool initFromDB(CProduct& product) {
    const auto& locale = context().m_locale;
    if (product.initializeTokenManager(locale) < 0 || product.checkKivoVersionCompatibility() < 0)
        return false;
    if (const auto status = product.initFromDB(locale); status < 0) {
        reportFailedInit("initFromDB", status, product);
        return false;
    }
    if (product.m_state != ProductState::Installed) {
        logTrace("CExtensionManager::initProductList: product %s needs to be added/updated in DB...",
                 product.m_specifier.c_str());
        context().m_isProductTableUpToDate = false;
        product.m_state = ProductState::Installed;
    }
    return true;
}

KivoStatus checkStoredRow(const CProduct& product) {
    bool isStored = false;
    if (const auto status = database().isProdInDB(product, isStored); status < 0)
        return logFailure(status, "CProduct::initProductList, isProdInDB failed with status = %d");
    if (!isStored) {
        logInfo("CExtensionManager::initProductList Product %s is newly installed and not in DB, needs elevated "
                "privileges to write, so defer db update",
                product.m_name.c_str());
        context().m_isProductTableUpToDate = false;
    }
    return kSuccess;
}

KivoStatus addFromDB(CProduct candidate) {
    if (!initFromDB(candidate))
        return kSuccess;
    logTrace("CExtensionManager::initProductList: product %s added in m_productList", candidate.m_specifier.c_str());
    const auto& product = addToCatalogue(std::move(candidate));
    if (needsPhase1Migration(product)) {
        logInfo("CExtensionManager::initProductList: Triggering plugin migration for %s on newly installed product "
                "addition",
                product.m_specifier.c_str());
        triggerMigrationOnInstall(product);
    }
    return checkStoredRow(product);
}

void listVanishedProducts(const std::vector<ProductPcdInfo>& storedRows) {
    auto& vanished = catalogue().m_dbOnlyProductList;
    vanished.clear();
    for (const auto& row : storedRows) {
        if (catalogue().doesProductExists(row.specifier))
            continue;
        auto product = std::make_shared<CProduct>(row);
        if (const auto status = product->initFromDB(context().m_locale); status < 0)
            logError("CExtensionManager::initProductList: initFromDB() failed for product %s version %s, status = %d!",
                     row.specifier.c_str(), row.version.c_str(), status);
        if (product->m_state == ProductState::Installed)
            vanished.push_back(std::move(product));
    }
}

}  // namespace

KivoStatus ProductSync::initProductList() {
    logTrace("init product list...");
    const auto& state = context();
    updateKivoCoreLibVersionInDB();
    if (const auto status = manager().localLumoConfig().updateLumoConfigFromCode(); status < 0)
        return logFailure(status,
                          "CExtensionManager::initProductList: updateLumoConfigFromCode() failed, status = %d!");

    auto installed = enumerateProducts();
    std::vector<ProductCfgInfo> parsed;
    auto read = readLumoConfig(state.m_localLumoConfigPath, installed, parsed, m_localLumoConfigVersion);
    if (read == kErrTokensTooLarge) {
        // Anyone may write the local copy; the shipped one, not newer than what was applied, keeps the stored tokens.
        logWarning("CExtensionManager::initProductList: the shipped LumoConfig serves in place of the refused one");
        parsed.clear();
        read =
            readLumoConfig(utils::CFileUtils::getLibraryLumoConfigPath(), installed, parsed, m_localLumoConfigVersion);
    }
    if (read < 0)
        return logAndReturn(
            read, "CExtensionManager::initProductList: failed to parse local LumoConfig file %s, status = %d!",
            state.m_localLumoConfigPath.c_str(), read);

    std::vector<ProductPcdInfo> storedRows;
    database().getProductInfoList(storedRows);
    const auto entries = takeInEntries(std::move(parsed));
    const bool isLumoConfigChanged = compareWithStoredVersion();

    for (const auto& record : installed) {
        const auto entry = entryFor(record, entries);
        if (!entry)
            continue;
        catalogue().initNonTarnFileType(entry->id, entry->data);
        CProduct product(record, entry->data, entry->id);
        if (isLumoConfigChanged || std::ranges::count(storedRows, product.m_specifier, &ProductPcdInfo::specifier) == 0)
            addFromLumoConfig(std::move(product));
        else if (const auto status = addFromDB(std::move(product)); status < 0)
            return status;
    }

    // While something is pending the old version stays, so that the next start-up finds it pending too.
    if (state.m_isSysteDBReadOnly || (state.m_isProductTableUpToDate && !m_isProductListChanged)) {
        if (const auto status = storeLumoConfigVersion(); status < 0)
            return status;
    }
    listVanishedProducts(storedRows);
    if (state.m_isNewSystemDB)
        saveNonTarnFileTypeToDB();
    return kSuccess;
}

std::vector<ProductPcdInfo> ProductSync::enumerateProducts() {
    std::vector<ProductPcdInfo> installed;
    const auto status = CKivoProductEnumerator::getProductInfoList(installed);
    m_isEnumerationComplete = status >= 0;
    if (status < 0)
        logFailure(status, "CExtensionManager::initProductList: getProductInfoList() failed, status = %d!");
    manager().initCallback().updateProgress(kEnumeratedPercent);
    return installed;
}

// Whether the local configuration is newer than the one last applied. The first ever is stored at once.
bool ProductSync::compareWithStoredVersion() const {
    std::string stored = kNoStoredVersion;
    database().getLumoConfigVersion(stored);
    logTrace("Compare LumoCOnfigVersion : of local %s with DB Version %s", m_localLumoConfigVersion.c_str(),
             stored.c_str());
    if (CUtility::compareVersion(m_localLumoConfigVersion, stored) <= 0)
        return false;
    logInfo("Version is local LumoCOnfig > LumoConfig version in DB");
    if (stored == kNoStoredVersion)
        database().setLumoConfigVersion(m_localLumoConfigVersion);
    return true;
}

void ProductSync::addFromLumoConfig(CProduct candidate) {
    const auto status = candidate.initFromLumoConfig(context().m_locale);
    if (status == kErrLibraryTooOld) {
        logTrace("CExtensionManager::initProductList: product %s version is not supported by this kivo core lib, "
                 "ignore it...",
                 candidate.m_specifier.c_str());
        return;
    }
    if (status < 0) {
        reportFailedInit("initFromLumoConfig", status, candidate);
        return;
    }
    const auto& product = addToCatalogue(std::move(candidate));
    m_isProductListChanged = true;
    if (needsPhase1Migration(product))
        triggerMigrationOnInstall(product);
}

void ProductSync::triggerPhase1MigrationWrapper(const CProduct& product, MigrationTrigger trigger) {
    logInfo("CExtensionManager::triggerPhase1MigrationWrapper for migration trigger %s",
            CUtility::getMigrationTriggerString(trigger).c_str());
    static bool migrationFlag = false;
    if (!std::exchange(migrationFlag, true))
        manager().initCallback().triggerPhase1Migration(product.getSAPCode(), product.m_version,
                                                        product.m_tokenMgr.getSelkAppId(), trigger,
                                                        product.forceMigrationEnabled());
}

}  // namespace CORVANE_KIVO

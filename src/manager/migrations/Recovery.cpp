#include "manager/migrations/Recovery.h"

#include <algorithm>

#include "analytics/KivoAnalytics.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Identity.h"
#include "foundation/Log.h"
#include "manager/ProductSync.h"
#include "manager/migrations/HostArrival.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO::Recovery {
namespace {

// The configuration key, and the type of the events about the whole run.
constexpr char kRecovery[] = "disabledPluginsRecovery";

// Only ever the status of an event: a Hylo plug-in has no package to be installed from.
constexpr KivoStatus kHyloNotReinstalled = 1075;

Result<std::set<int>> findHalfParked() {
    std::vector<int> extIds;
    std::vector<int> productIds;
    std::vector<std::string> states;
    if (const auto status = database().getExtensionProductStates(extIds, productIds, states); status < 0)
        return {logFailure(
            status,
            "CExtensionManager::recoverDisabledPluginsHelper::getExtensionProductStates failed with status %d")};

    const auto parked = CUtility::getExtensionStateString(ExtensionState::DisabledUninstall);
    std::map<int, bool> isFirstParked;
    std::set<int> found;
    for (size_t row = 0; row < extIds.size(); ++row) {
        const bool isParked = states[row] == parked;
        if (isFirstParked.try_emplace(extIds[row], isParked).first->second != isParked)
            found.insert(extIds[row]);
    }
    return {kSuccess, found};
}

bool isInstalled(int productId) {
    const auto product = catalogue().getProductById(productId);
    if (!product)
        logInfo("ExtensionManager::recoverDisabledPluginsHelper:: getProductById failed productId is %d", productId);
    return product && product->m_state == ProductState::Installed;
}

// Describes the extension to the event builder.
MoroStatus recover(int extId, KivoAnalytics& analytics) {
    CStructDBExtBasicInfo record;
    std::vector<int> productIds;
    if (const auto status = database().getExtBasicInfoById(extId, record, productIds); status < 0) {
        analytics.setAddonId("");
        analytics.setAddonName("Unspecified");
        return {logAndReturn(
            status,
            "CExtensionManager::recoverDisabledPluginsHelper:: getExtBasicInfoById() for %d failed, status is %d!",
            extId, status)};
    }
    logInfo(
        "CExtensionManager::recoverDisabledPluginsHelper:: getExtBasicInfoById() success for ext id %d and name %s!",
        extId, record.ExtName.c_str());
    analytics.setBasicInfo(record);
    if (record.ExtType == ExtensionType::Hylo)
        return {kHyloNotReinstalled};
    if (std::ranges::none_of(productIds, isInstalled)) {
        logInfo("ExtensionManager::recoverDisabledPluginsHelper:: skipping plugin migration as compatible product is "
                "not installed for extId %d",
                extId);
        return {kErrNoSupportedProduct};
    }
    if (record.FilePath.empty())
        return {kErrPathNotFound};

    logTrace("CExtensionManager::recoverDisabledPluginsHelper:: Reinstalling extId %d ", extId);
    auto result = HostArrival::reinstall(record);
    if (result.failed())
        logError("CExtensionManager::recoverDisabledPluginsHelper::installExtension() migration failed for extension "
                 "%s, status is %d!",
                 record.FilePath.c_str(), result.status);
    // The install may have sent an event of its own, which empties the builder.
    analytics.setBasicInfo(record);
    return result;
}

KivoStatus recoverDisabledPluginsHelper(bool isSystem) {
    const auto [status, extIds] = findHalfParked();
    if (extIds.empty())
        return status;

    const auto analytics = getAnalyticsInstance();
    analytics->setSessionUuid(CUtility::getRandomUuid());
    analytics->sendEvent(kRecovery, "init", extIds.size(), "");
    int reinstalled = 0;
    for (const int extId : extIds) {
        // An install leaves the database of its own choice selected.
        database().setExtensionDBSession(isSystem);
        const auto result = recover(extId, *analytics);
        if (!result.failed() && result.status != kHyloNotReinstalled)
            ++reinstalled;
        analytics->setStatus(result.status);
        if (result.status == kErrUnknownException)
            analytics->setMessage(result.message);
        analytics->sendData("disabledPluginRecovery", EventSubType::Complete);
    }
    analytics->sendEvent(kRecovery, "complete", reinstalled, "");
    return kSuccess;
}

}  // namespace

void updateDBFromFolder(bool isSystem) {
    logTrace("CExtensionManager::updateDBFromFolder begins...");
    // A copy, since a host that is asked to migrate may call back and refresh the list.
    for (const auto& product : Products(catalogue().m_productList)) {
        if (!product->doesSupportCommonHylo())
            continue;
        if (isSystem || !product->isPhase1PluginMigrationRequired()) {
            logTrace("CExtensionManager::updateDBFromFolder recovery attempted for sapcode %s for %s location",
                     product->getSAPCode().c_str(), isSystem ? "system" : "user");
            product->updateDBFromFolderForProduct(isSystem, UpdatePluginsInfoFileReason::DBRecovery, false,
                                                  MigrationTrigger::AppInstall);
        } else if (product->autoMigrationEnabled()) {
            ProductSync::triggerPhase1MigrationWrapper(*product, MigrationTrigger::DbRecovery);
        }
    }
}

KivoStatus recoverDisabledPlugins(bool isSystem) {
    database().setExtensionDBSession(isSystem);
    std::string hasRun;
    if (const auto status = database().getConfigValueByKey(kRecovery, hasRun); status >= 0 && hasRun == "true")
        return status;
    if (const auto status = recoverDisabledPluginsHelper(isSystem); status < 0)
        return logFailure(status, "CExtensionManager::recoverDisabledPlugins() failed, status = %d!");
    database().updateConfigValueByKey(kRecovery, "true");
    return kSuccess;
}

}  // namespace CORVANE_KIVO::Recovery

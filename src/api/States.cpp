// The exported functions that switch an extension on and off, and tell how it stands.
#include <vector>

#include "analytics/GlimroWrapper.h"
#include "analytics/KivoAnalytics.h"
#include "api/Export.h"
#include "api/PendingActions.h"
#include "database/KivoDBWrapper.h"
#include "extensions/HandleOperations.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/text/Versions.h"
#include "manager/StateRoads.h"
#include "products/ProductCatalogue.h"

using namespace CORVANE_KIVO;

namespace {

void reportUsage(OperType operation, ExtIdDbInfo handle, KivoStatus status) {
    auto& usage = CGlimroWrapper::getInstance();
    usage.LogEvent(operation);
    CStructDBExtBasicInfo record;
    std::vector<int> productIds;
    if (status >= 0 || database().getExtBasicInfoById(handle.extID, record, productIds) < 0)
        return;
    for (const int id : productIds) {
        std::string name;
        std::string version;
        database().getProductNameAndVersionById(id, name, version);
        usage.LogFailReason(operation, status, record.ExtName, name, version);
    }
}

// `road` is given the current user's id in the handle's database.
KivoStatus switchExtension(const char* exportName, OperType operation, ExtIdDbInfo handle, const auto& road) {
    clearReturnDataList();
    if (const auto pending = runPendingActions(exportName); pending.failed())
        return pending.status;
    if (const auto read = readRecordOf(handle, exportName); read.failed())
        return read.status;
    const auto status = road(context().currentUser(handle.isSystem ? DbType::System : DbType::User).id);
    reportUsage(operation, handle, status);
    return status;
}

// The product's plug-in in the current database whose stored path is `fileName`.
Result<int> findWaitingPlugin(int productId, const std::string& fileName, const char* report) {
    std::vector<CStructDBExtBasicInfo> records;
    if (const auto status = database().getExtBasicInfobyProduct(productId, records); status < 0)
        return {status};
    for (const auto& listed : records) {
        CStructDBExtBasicInfo record;  // the list does not tell the kind
        std::vector<int> productIds;
        if (const auto status = database().getExtBasicInfoById(listed.ExtID, record, productIds); status < 0)
            return {status};
        if (record.ExtType != ExtensionType::Hylo)
            continue;
        std::string path;
        const auto status = database().getFilePathByExtId(listed.ExtID, path);
        if (status >= 0 && path == fileName)
            return {kSuccess, listed.ExtID};
        if (status < 0 && status != kErrDBNotFound) {
            logTrace("KivoSetExtensionState:: getFilePathByExtId failed for specifier \"%s\", status = %d!", report,
                     status);
            return {status};
        }
    }
    logTrace("KivoSetExtensionState:: No extId found with state = Load Pending");
    return {kErrNoExtensionWaiting};
}

KivoStatus enableLoadedPlugin(int extId, const CProduct& product, const char* sessionId, HostLoadResponse response) {
    CStructDBExtBasicInfo record;
    std::vector<int> productIds;
    if (const auto status = database().getExtBasicInfoById(extId, record, productIds); status < 0)
        return status;

    const auto status = database().updateExtensionStateInDB(extId, product.m_id, ExtensionState::Enabled);
    if (status < 0)
        logTrace("KivoSetExtensionState:: updatePluginStateInDB failed status = %d!", status);
    const auto analytics = getAnalyticsInstance();
    analytics->setBasicInfo(record);
    analytics->setSessionUuid(sessionId);
    analytics->setHostLoadResponse(response);
    analytics->setStatus(status);
    analytics->sendLoadData("install");
    return status < 0 ? status : product.updatePluginsInfoFileWrapper(UpdatePluginsInfoFileReason::SetState, false);
}

}  // namespace

KivoStatus KivoEnableExtension(ExtIdDbInfo handle, const KivoEnableExtensionCallback* callback) {
    return Export(__func__).run([&] {
        return switchExtension("KivoEnableExtension", OperType::Enable, handle, [&](int userId) {
            return enableExtension(handle, {callback, KivoUpdateProgressEvent::Enable, 0, 100}, userId);
        });
    });
}

KivoStatus KivoDisableExtension(ExtIdDbInfo handle, const KivoDisableExtensionCallback* callback) {
    logTrace("KivoDisableExtension extID :%d  isSystem:%d", handle.extID, handle.isSystem);
    return Export(__func__).announce(nullptr).run([&] {
        CKivoDisableCallback copy(callback);
        return switchExtension("KivoDisableExtension", OperType::Disable, handle,
                               [&](int userId) { return StateRoads::disableExtension(handle, copy, userId); });
    });
}

KivoStatus KivoGetExtensionStatus(ExtIdDbInfo handle, const char* displayName, std::int32_t* isEnabled) {
    logTrace("KivoGetExtensionStatus of ext %d at location %d", handle.extID, handle.isSystem);
    return Export(__func__).announce(nullptr).require(displayName, isEnabled).run([&] {
        *isEnabled = -1;
        database().setExtensionDBSession(handle.isSystem);
        int productId = 0;
        if (const auto status = database().getProductIdByDisplayName(displayName, productId); status < 0)
            return logAndReturn(
                status,
                "KivoGetExtensionStatus:: getProductIdByDisplayName() failed for product display name %s, status = %d!",
                displayName, status);

        using enum ExtensionState;
        auto state = Unknown;
        const auto status = database().getExtensionStatebyProductId(productId, handle.extID, state);
        if (status == kSuccess)
            *isEnabled = state != Disabled && state != DisabledUninstall && state != DisabledSignOut;
        return status;
    });
}

KivoStatus KivoSetExtensionStateForProduct(const char* report, const char* sapCode, const char* version,
                                           const char* loadedPath, const char* sessionId, HostLoadResponse response) {
    return Export(__func__).require(report, sapCode, version, loadedPath, sessionId).run([&] {
        const auto [invalid, specifier] = CUtility::getProductSpecifier(sapCode, version);
        if (invalid < 0)
            return invalid;
        const auto product = catalogue().getProductbySpecifier(specifier);
        if (!product)
            return logAndReturn(kErrProductNotFound, "Product not found for specifier \"%s\"", specifier.c_str());

        database().setExtensionDBSession(false);
        const std::string path = loadedPath;
        const auto [status, extId] = findWaitingPlugin(product->m_id, path.substr(path.rfind('/') + 1), report);
        return status < 0 ? status : enableLoadedPlugin(extId, *product, sessionId, response);
    });
}

KivoStatus KivoSetExtensionState(const ExtIdDbInfo* handle, ExtensionState state) {
    return Export(__func__).require(handle).run([&] {
        if (const auto pending = runPendingActions("KivoSetExtensionState"); pending.failed())
            return pending.status;
        return StateRoads::setExtensionStateAndUpdatePluginsInfoFile(*handle, state, true);
    });
}

KivoStatus KivoGetExtensionState(const ExtIdDbInfo* handle, ExtensionState* state) {
    return Export(__func__).require(handle, state).run([&] {
        const auto [status, stored] = StateRoads::getExtensionStateByExtID(*handle);
        if (status >= 0)
            *state = stored;
        return status;
    });
}

// The id is of the database that is current.
KivoStatus CORVANE_KIVO::disableExtensionByExtHandleAndProdId(int extId, int productId) {
    return Export(__func__).announce(nullptr).run([&] {
        return disableForProduct({database().isSystemSession(), extId}, productId);
    });
}

KivoStatus CORVANE_KIVO::migrateExtensionsOnOrvoUpdate(int oldProductId, int newProductId) {
    return Export(__func__).announce(nullptr).run([&] {
        const auto status = database().updateOrvoProductId(newProductId, oldProductId);
        if (status < 0)
            logError("CExtensionManager::migrateExtensionsOnOrvoUpdate: updateOrvoProductId failed");
        return status;
    });
}

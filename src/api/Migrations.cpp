// The exported functions by which the extensions follow host applications that come, go and are updated.
#include "analytics/KivoAnalytics.h"
#include "api/Export.h"
#include "api/PendingActions.h"
#include "database/KivoDBWrapper.h"
#include "foundation/ReturnData.h"
#include "foundation/text/Versions.h"
#include "manager/ExtensionManager.h"
#include "manager/PackageMetadata.h"
#include "manager/ProductQueries.h"
#include "manager/Sources.h"
#include "manager/StateRoads.h"
#include "manager/migrations/HostArrival.h"
#include "manager/migrations/HostRemoval.h"
#include "manager/migrations/OrvoMigration.h"
#include "privileged/ElevateClient.h"
#include "products/ProductCatalogue.h"

using namespace CORVANE_KIVO;

namespace {

KivoStatus refreshProducts(const char* exportName) {
    const auto status = manager().productSync().refreshProductList();
    if (status < 0)
        logError("%s: refreshProductList() failed, status is %d!", exportName, status);
    return status;
}

}  // namespace

KivoStatus KivoRefreshPPList() {
    return Export(__func__).run([] {
        clearReturnDataList();
        const auto status = refreshProducts("KivoRefreshPPList");
        // The repeat of a park that a kill cut short may find nothing else to do.
        if (status >= 0)
            StateRoads::reconcilePluginsInfoFiles(catalogue().m_productList,
                                                  UpdatePluginsInfoFileReason::RefreshProductList);
        return status;
    });
}

KivoStatus KivoMigrationExtensions() {
    return Export(__func__).announce("KivoMigrationExtensions called").run([] {
        const CScopedElevationType elevation(ElevationRequestTypes::StartUp);
        clearReturnDataList();
        const auto status = refreshProducts("KivoMigrationExtensions");
        return status < 0 ? status : HostArrival::migrationExtensions();
    });
}

KivoStatus KivoHandlePPUninstall(const char* sapCode, const char* version, bool keepPreferences) {
    return Export(__func__).require(sapCode, version).run([&] {
        clearReturnDataList();
        const auto [invalid, specifier] = CUtility::getProductSpecifier(sapCode, version);
        if (invalid < 0)
            return invalid;
        if (const auto status = HostRemoval::handlePPUninstall(specifier, keepPreferences); status < 0)
            return logAndReturn(status, "KivoHandlePPUninstall: failed for specifier:%s, status is %d!",
                                specifier.c_str(), status);
        return refreshProducts("KivoHandlePPUninstall");
    });
}

KivoStatus KivoRefreshPluginsInfoFile(const char* sapCode, const char* version) {
    return Export(__func__).announce(nullptr).require(sapCode, version).run([&] {
        const auto specifier = CUtility::getProductSpecifier(sapCode, version);
        return specifier.failed() ? specifier.status : StateRoads::refreshPluginsInfoFile(specifier.value);
    });
}

bool KivoCheckMigrationForProductUpdate(const char* sapCode) {
    return Export(__func__).withoutProcessLock().require(sapCode).run(
        [&] { return LocalLumoConfig::checkProductForMigrationOnUpdate(sapCode); });
}

bool KivoIsAutoMigrationEnabled(const char* sapCode) {
    return Export(__func__).announce(nullptr).run([&] {
        if (!sapCode || !*sapCode) {
            logError("KivoIsAutoMigrationEnable failed: pointer is NULL or sapCode is empty");
            return true;
        }
        logTrace("KivoIsAutoMigrationEnable is called from MORO for sapcode %s", sapCode);
        return ProductQueries::isAutoMigrationEnabled(sapCode);
    });
}

KivoStatus KivoMigrateOrvoExtensions(const char* sapCode, const char* version, MigrationTrigger trigger,
                                     const char* sessionId, KivoMigratedState* state) {
    return Export(__func__)
        .announce("KivoMigrateOrvoExtensions called")
        .require(sapCode, version, sessionId, state)
        .run([&] {
            const CScopedElevationType elevation(ElevationRequestTypes::LumoConfigCopy);
            clearReturnDataList();
            const auto status = OrvoMigration::migrateOrvoExtensions(sapCode, version, trigger, sessionId, *state);
            logInfo("KivoMigrateOrvoExtensions: migrateOrvoExtensions() completed with status is %d!", status);
            return status;
        });
}

KivoStatus KivoGetOrvoMigrationState(const char* sapCode, char* version, KivoMigratedState* state) {
    return Export(__func__).require(sapCode, version, state).run([&] {
        auto storedState = KivoMigratedState::NotMigrated;
        if (const auto status = database().getMigratedState(sapCode, storedState); status < 0) {
            logInfo("KivoGetOrvoMigrationState: getMigratedState() failed, status is %d!", status);
            return status;
        }
        *state = storedState;

        std::string storedVersion;
        if (const auto status = database().getMigratedVersion(sapCode, storedVersion); status < 0) {
            logInfo("KivoGetOrvoMigrationState: getMigratedVersion() failed, status is %d!", status);
            return status;
        }
        return copyText(storedVersion, version, storedVersion.size() + 1);
    });
}

KivoStatus KivoSetOrvoMigrationState(const char* sapCode, const char* version, const KivoMigratedState* state) {
    return Export(__func__).announce("KivoSetOrvoMigrationState called").require(sapCode, version, state).run([&] {
        if (const auto status = database().setMigratedState(sapCode, *state); status < 0)
            return logFailure(status, "KivoSetOrvoMigrationState: setMigratedState() failed with status is %d!");
        const auto status = database().setMigratedVersion(sapCode, version);
        if (status < 0)
            logFailure(status, "KivoSetOrvoMigrationState: setMigratedVersion() failed with status is %d!");
        return status;
    });
}

KivoStatus KivoGetHyloMetadataFromFile(const char* packagePath, unsigned long size, char* buffer, unsigned long* length,
                                       const char* sessionId) {
    return Export(__func__).withoutProcessLock().require(packagePath, buffer, length, sessionId).run([&] {
        if (const auto pending = runPendingWrites("KivoGetHyloMetadataFromFile"); pending.failed())
            return pending.status;
        const auto [status, json] = PackageMetadata::getHyloMetadataFromFile(packagePath);
        if (status < 0)
            return logAndReturn(status, "KivoGetHyloMetadataFromFile failed for path %s with error code %d",
                                packagePath, status);

        *length = std::min<unsigned long>(json.size(), size);
        if (json.size() > size)
            return kErrBufferTooSmall;
        logDebug("Json : %s", json.c_str());
        std::copy_n(json.c_str(), std::min<unsigned long>(json.size() + 1, size), buffer);

        const auto analytics = getAnalyticsInstance();
        analytics->setSessionUuid(sessionId);
        analytics->setActionSource(kSourceDoubleClick);
        analytics->sendData("metadataExtraction", EventSubType::Complete);
        return kSuccess;
    });
}

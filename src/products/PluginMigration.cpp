// Records the Hylo plug-ins that lie in a host's folder without a record: after the loss of a database, and when an
// Orvo host moves to the common folder.
#include <algorithm>

#include "analytics/DatabaseEvents.h"
#include "analytics/KivoAnalytics.h"
#include "database/KivoDBWrapper.h"
#include "database/Scopes.h"
#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "files/HyloUtils.h"
#include "files/PackageFiles.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/text/Versions.h"
#include "products/ExtensionEngine.h"
#include "products/Product.h"

namespace CORVANE_KIVO {
namespace {

constexpr char kMigrationSource[] = "migration";

std::vector<std::string> manifestsBelow(const std::string& root) {
    std::vector<std::string> manifests;
    for (const auto& entry : utils::CFileUtils::getDirectoryFiles(root)) {
        if (std::string path; CUtility::findManifestFile(entry, kHyloManifestFile, path) >= 0)
            manifests.push_back(std::move(path));
    }
    std::ranges::sort(manifests);
    return manifests;
}

// No later attempt would record such a plug-in either, so it must not hold the migration up.
bool doesNotFit(KivoStatus status) {
    return status == kErrNoSupportedProduct || status == kErrDowngradeRefused || status == kErrPluginFolderNotFound;
}

KivoStatus markAsMigrated(const CProduct& product) {
    const auto sapCode = product.getSAPCode();
    if (const auto status = database().setMigratedState(sapCode, KivoMigratedState::Migrated); status < 0)
        return logFailure(status, "CProduct::updateDBFromFolderForProduct: setMigratedState() failed, status = %d!");
    if (const auto status = database().setMigratedVersion(sapCode, product.m_version); status < 0)
        return logFailure(status, "CProduct::updateDBFromFolderForProduct: setMigratedVersion() failed, status = %d!");
    return kSuccess;
}

// Yields how many plug-ins were recorded; after a failure, how many had been before all was undone.
Result<size_t> recordAll(const CProduct& product, const std::vector<std::string>& manifests, bool isSystem,
                         bool isMigration) {
    if (manifests.empty())
        return {};
    ScopedTransaction transaction;
    if (const auto status = transaction.status(); status < 0)
        return {logFailure(status, "CProduct::updateDBFromFolderForProduct: beginTransaction() failed, status = %d!")};

    size_t recorded = 0;
    for (const auto& manifest : manifests) {
        int extId = kEmptyHandle.extID;
        const auto status = product.migrateSingleInstalledHyloExtension(manifest, extId, isSystem);
        if (status >= 0) {
            ++recorded;
            continue;
        }
        logError("CProduct::updateDBFromFolderForProduct: migrateSingleInstalledHyloExtension() failed for extension "
                 "%s, status = %d!",
                 manifest.c_str(), status);
        if (isMigration && !doesNotFit(status)) {
            logError("CProduct::updateDBFromFolderForProduct: migrateSingleInstalledHyloExtension() failed for "
                     "extension at path %s, rolling back the transaction for status = %d!",
                     manifest.c_str(), status);
            return {status, recorded};
        }
    }

    if (const auto status = isMigration ? markAsMigrated(product) : kSuccess; status < 0)
        return {status, recorded};
    const auto status = transaction.commit();
    if (status < 0)
        logFailure(status, "CProduct::updateDBFromFolderForProduct: endTransaction() failed, status = %d!");
    return {status, recorded};
}

void reportPlugin(const CExtPavoInfo& descriptor, const MoroStatus& result) {
    const auto analytics = getAnalyticsInstance();
    analytics->setSessionUuid(context().m_sessionId);
    analytics->setPavoInfo(descriptor);
    analytics->setActionSource(kMigrationSource);
    analytics->setExtType(ExtensionType::Hylo);
    analytics->setStatus(result.status);
    if (!result.message.empty())
        analytics->setMessage(result.message);
    analytics->sendData(kMigrationSource, EventSubType::Complete);
}

}  // namespace

KivoStatus CProduct::updateDBFromFolderForProduct(bool isSystem, UpdatePluginsInfoFileReason reason, bool isMigration,
                                                  MigrationTrigger trigger) const {
    const auto root = createExtensionFolderPath(isSystem).value;
    database().setExtensionDBSession(isSystem);
    if (CFileOperation::exist(root) < 0 || CFileOperation::isFile(root) >= 0) {
        logTrace("CExtensionManager::updateDBFromFolderForProduct: invalid folder path  %s!", root.c_str());
        return kSuccess;
    }
    const auto report = [&](const std::string& step, size_t count, KivoStatus status) {
        if (isMigration)
            migrateHyloPluginAnalytics(dbTypeOf(isSystem), step, trigger, count, status);
        else
            recoverHyloAnalytics(dbTypeOf(isSystem), step + "DBRecovery", count, status);
    };

    logInfo("CExtensionManager::updateDBFromFolderForProduct: migrating installed plugins at %s!", root.c_str());
    const auto manifests = manifestsBelow(root);
    report("init", manifests.size(), kSuccess);

    const auto [status, recorded] = recordAll(*this, manifests, isSystem, isMigration);
    if (const auto listed = status >= 0 ? updatePluginsInfoFileWrapper(reason, isSystem) : kSuccess; listed < 0) {
        logError("migrateOrvoExtensions: updatePluginsInfoFile() failed for host app %s, status is %d!",
                 getSAPCode().c_str(), listed);
    }
    report("complete", recorded, status);
    return status;
}

KivoStatus CProduct::migrateSingleInstalledHyloExtension(const std::string& manifestPath, int& extId,
                                                         bool isSystem) const {
    const auto failed = [&](const char* step, KivoStatus status) {
        logError("CProduct::migrateSingleInstalledHyloExtension: %s() failed for extension file %s, status = %d!", step,
                 manifestPath.c_str(), status);
        return status;
    };
    logTrace("CProduct::migrateSingleInstalledHyloExtension: process installed extensions %s...", manifestPath.c_str());
    const auto folder = utils::CFileUtils::getParentDirectoryPath(manifestPath);
    if (folder.failed())
        return failed("getParentDirectoryPath", folder.status);

    database().setExtensionDBSession(isSystem);
    const auto result = migrateInstalledHylo(folder.value, extId, isSystem);
    return result.failed() ? failed("migrateInstalledHylo", result.status) : result.status;
}

MoroStatus CProduct::migrateInstalledHylo(const std::string& folder, int& extId, bool isSystem) const {
    const auto logStep = [&](const char* step, KivoStatus status) {
        logError("CProduct::migrateInstalledHylo: %s() failed for extension %s, status = %d!", step, folder.c_str(),
                 status);
    };
    const auto [status, plugin] = extensionEngine().readPlugin(folder, isSystem, kMigrationSource);
    if (status < 0) {
        logStep("createExtension", status);
        return {status};
    }

    auto handle = kEmptyHandle;
    if (const auto found = database().getExtensionHandleByPavoId(plugin.descriptor.m_id, handle);
        found < 0 && found != kErrDBNotFound)
        logStep("getExtensionHandleByPavoId", found);

    auto result = plugin.record(m_tokenMgr.getHyloHostCode(), extId);
    if (result.failed())
        logStep("migrateInstalledExtension", result.status);
    reportPlugin(plugin.descriptor, result);
    return result;
}

bool CProduct::isOrvoPluginMigrationRequired() const {
    const auto sapCode = getSAPCode();
    const auto unreadable = [&](const char* step, KivoStatus status) {
        logError("isOrvoPluginMigrationRequired: %s() failed for host app %s, status = %d!", step, sapCode.c_str(),
                 status);
        return true;
    };
    if (!utils::CHyloUtils::isOrvoFamily(sapCode)) {
        logInfo("isOrvoPluginMigrationRequired: hostcode is not an Orvo flavor return!");
        return false;
    }
    if (!doesSupportCommonHylo()) {
        logInfo("isOrvoPluginMigrationRequired: host app %s does not support the common folder!", sapCode.c_str());
        return false;
    }

    auto state = KivoMigratedState::NotMigrated;
    if (const auto status = database().getMigratedState(sapCode, state); status < 0)
        return unreadable("getMigratedState", status);
    if (state == KivoMigratedState::Migrated) {
        logInfo("isOrvoPluginMigrationRequired: getMigratedState() already success for host app %s!", sapCode.c_str());
        return false;
    }
    if (state != KivoMigratedState::Failed)
        return true;

    // A migration that was given up is tried again by a newer version of the host.
    std::string version;
    if (const auto status = database().getMigratedVersion(sapCode, version); status < 0)
        return unreadable("getMigratedVersion", status);
    return CUtility::compareVersion(m_version, version) > 0;
}

}  // namespace CORVANE_KIVO

#include "manager/StateRoads.h"

#include <algorithm>

#include "database/KivoDBWrapper.h"
#include "extensions/ExtensionFactory.h"
#include "extensions/HandleOperations.h"
#include "files/FileOperation.h"
#include "files/HyloUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "manager/ExtensionManager.h"
#include "manager/ExtensionQueries.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO::StateRoads {
namespace {

Result<CStructDBExtBasicInfo> selectAndReadRecord(ExtIdDbInfo handle, const char* caller) {
    database().setExtensionDBSession(handle.isSystem);
    CStructDBExtBasicInfo record;
    std::vector<int> productIds;
    const auto status = database().getExtBasicInfoById(handle.extID, record, productIds);
    if (status < 0)
        logError("CExtensionManager::%s, getExtBasicInfoById failed,  status %d", caller, status);
    return {status, std::move(record)};
}

Result<std::vector<int>> readMappedProducts(int extId, const char* logPrefix) {
    std::vector<int> productIds;
    const auto status = database().getProductIdListByExtId(extId, productIds);
    if (status < 0)
        logError("%sgetProductIdListByExtId() failed for extId %d, status = %d!", logPrefix, extId, status);
    return {status, std::move(productIds)};
}

KivoStatus storeState(ExtIdDbInfo handle, ExtensionState state, const char* caller) {
    const auto status = database().setExtensionStateByExtIdDbInfo(handle, state);
    if (status < 0)
        logError("%s: CKivoDBWrapper::setExtensionStateByExtIdDbInfo failed for extension %d with error code %d",
                 caller, handle.extID, status);
    return status;
}

bool isOrvoHost(int productId) {
    const auto product = catalogue().getProductById(productId);
    return product && utils::CHyloUtils::isOrvoFamily(product->getSAPCode());
}

// The versions of one host share a file.
KivoStatus rewritePluginsInfoFiles(const std::vector<int>& productIds, bool isSystem) {
    std::set<std::string> sapCodes;
    for (const int id : productIds) {
        const auto product = catalogue().getProductById(id);
        if (!product) {
            logError(
                "CExtensionManager::setExtensionStateAndUpdatePluginsInfoFile getProductById failed for productId is "
                "%d",
                id);
        } else if (sapCodes.insert(product->getSAPCode()).second) {
            const auto status = product->updatePluginsInfoFileWrapper(UpdatePluginsInfoFileReason::SetState, isSystem);
            if (status < 0)
                return logAndReturn(status,
                                    "setExtensionStateAndUpdatePluginsInfoFile: updatePluginsInfoFile failed for "
                                    "product ID %d, status = %d!",
                                    id, status);
        }
    }
    return kSuccess;
}

// Whether every mapping of the extension holds `state`, so that storing it would change nothing.
bool isSetAlready(int extId, const std::vector<int>& productIds, ExtensionState state) {
    return std::ranges::all_of(productIds, [&](int productId) {
        auto stored = ExtensionState::Unknown;
        return database().getExtProductState(extId, productId, stored) >= 0 && stored == state;
    });
}

// A switch that changes nothing writes a host's list only where a call that a kill cut short left it out of step.
void compareHostsLists(const std::vector<int>& productIds, bool isSystem) {
    std::set<std::string> sapCodes;
    for (const int id : productIds) {
        const auto product = catalogue().getProductById(id);
        if (!product || !sapCodes.insert(product->getSAPCode()).second)
            continue;
        if (const auto compared = product->reconcilePluginsInfoFile(UpdatePluginsInfoFileReason::SetState, isSystem);
            compared.failed())
            logError(
                "setExtensionStateAndUpdatePluginsInfoFile: the file of product ID %d stays as it is, status = %d!", id,
                compared.status);
    }
}

KivoStatus parkTarnExtension(ExtIdDbInfo handle, ExtensionState state) {
    const auto extension = CExtensionFactory::createExtension(handle);
    if (!extension)
        return logAndReturn(kErrDBException,
                            "CExtensionManager::updatePluginState: createExtension( extId %d ) failed!", handle.extID);
    std::vector<int> userIds;
    if (const auto status = database().getUserIdsByExtId(handle.extID, userIds); status < 0 || userIds.empty())
        return status;
    return extension->disable({}, true, userIds.back(), state);
}

KivoStatus parkHyloPlugin(ExtIdDbInfo handle, ExtensionState state) {
    const auto [status, current] = database().getExtState(handle.extID);
    if (status < 0)
        logTrace(
            "CExtensionManager::updatePluginState::getExtState() failed on extID %d and setting state to enabled by "
            "default ",
            handle.extID);
    else if (current != ExtensionState::Enabled && current != ExtensionState::DisabledSignOut)
        return kErrInvalidPluginState;
    return setExtensionStateAndUpdatePluginsInfoFile(handle, state, false) < 0 ? kErrInvalidPluginState : kSuccess;
}

// A Hylo plug-in is one thing to the user: the removal of one version takes the others, such as an earlier one that
// waits for a host to let it go, or one that an update cut short left behind.
std::vector<ExtIdDbInfo> otherVersionsOf(ExtIdDbInfo handle) {
    const auto [read, record] = selectAndReadRecord(handle, "uninstallExtension");
    std::vector<ExtIdDbInfo> versions;
    if (read < 0 || record.ExtType != ExtensionType::Hylo ||
        database().getPluginRecords(record.ExtIDInFile.empty() ? record.ExtName : record.ExtIDInFile,
                                    {ExtensionType::Hylo}, versions) < 0)
        return {};
    std::erase(versions, handle);
    return versions;
}

// Only for use inside a catch block.
KivoStatus reportException(const char* operation) {
    logException(operation);
    return CaughtException::current().status();
}

}  // namespace

KivoStatus uninstallExtension(ExtIdDbInfo handle, const CKivoUninstallCallback& callback, const CKivoUser* otherUser,
                              bool keepData) {
    const Progress progress(&callback.m_callback, KivoUpdateProgressEvent::Remove, 0, 100);
    // The other versions go first, so that a removal cut short keeps the record by which its repeat finds them. They
    // report no progress, but may ask for the hosts to quit as the version named does.
    Progress quietly;
    quietly.context = progress.context;
    quietly.quitProducts = progress.quitProducts;
    quietly.event = progress.event;
    for (const auto other : otherVersionsOf(handle)) {
        if (const auto removed =
                CORVANE_KIVO::uninstallExtension(other, quietly, &manager().hashManager(), otherUser, keepData);
            removed < 0)
            return logAndReturn(removed,
                                "CExtensionManager::uninstallExtension: the other version extId %d of the plug-in "
                                "extId %d stays, status = %d!",
                                other.extID, handle.extID, removed);
    }
    return CORVANE_KIVO::uninstallExtension(handle, progress, &manager().hashManager(), otherUser, keepData);
}

KivoStatus disableExtension(ExtIdDbInfo handle, CKivoDisableCallback& callback, int userId) try {
    database().setExtensionDBSession(handle.isSystem);
    auto [status, products] = ExtensionQueries::getSupportedProductsByExtId(handle);
    if (status < 0)
        return status;
    status = kErrProductNotFound;
    for (const auto& product : products) {
        status = product->disableExtension(handle, callback, userId);
        if (status < 0)
            break;
    }
    return status;
} catch (...) {
    return reportException("CExtensionManager::disableExtension");
}

KivoStatus enableOrDisableExtension(ExtIdDbInfo handle, ExtensionState state, std::set<int>& mappedProducts,
                                    int userId) try {
    const auto [read, record] = selectAndReadRecord(handle, "enableOrDisableExtension");
    if (read < 0)
        return read;

    KivoStatus status = kSuccess;
    if (record.ExtType == ExtensionType::Hylo) {
        status = updateStateAndGetMappedProducts(handle, state, record.ExtIDInFile, mappedProducts);
    } else if (const auto extension = CExtensionFactory::createExtension(handle)) {
        status = state == ExtensionState::Enabled ? extension->enable({}, userId)
                                                  : extension->disable({}, true, userId, state);
    } else {
        return logAndReturn(kErrCreateExtensionFailed,
                            "CExtensionManager::enableOrDisableExtension: createExtension( extId %d ) failed!",
                            handle.extID);
    }
    if (status < 0)
        logError("CExtensionManager::enableOrDisableExtension: failed for extension %d, status is %d!", handle.extID,
                 status);
    return status;
} catch (...) {
    return reportException("CExtensionManager::enableOrDisableExtension");
}

KivoStatus updateStateAndGetMappedProducts(ExtIdDbInfo handle, ExtensionState state, const std::string& pluginId,
                                           std::set<int>& mappedProducts) {
    if (const auto status = storeState(handle, state, "CExtensionManager::updateStateAndGetMappedProducts"); status < 0)
        return status;
    const auto [status, productIds] =
        readMappedProducts(handle.extID, "CExtensionManager::updateStateAndGetMappedProducts: ");
    for (const int id : productIds) {
        mappedProducts.insert(id);
        if (state == ExtensionState::DisabledSignOut)
            cleanUpPluginDataFolder(pluginId, id);
    }
    return status;
}

KivoStatus cleanUpPluginDataFolder(const std::string& pluginId, int productId) {
    const auto product = catalogue().getProductById(productId);
    if (!product)
        return logAndReturn(kErrNoSupportedProduct,
                            "CExtensionManager::cleanUpPluginDataFolder getProductById failed for productId is %d",
                            productId);
    const auto [found, folder] = product->getHyloPluginDataFolder(pluginId, "");
    if (found < 0)
        return logAndReturn(found,
                            "CExtensionManager::cleanUpPluginDataFolder: getHyloPluginDataFolder() failed for "
                            "extension %s, status = %d!",
                            pluginId.c_str(), found);

    const auto status =
        CFileOperation::deleteFileIfExist(product->doesSupportCommonHylo() ? folder : folder + '/' + pluginId);
    if (status < 0)
        logError(
            "CExtensionManager::cleanUpPluginDataFolder: deleteFileIfExist() failed for extension %s, status = %d!",
            pluginId.c_str(), status);
    return status;
}

KivoStatus setExtensionStateAndUpdatePluginsInfoFile(ExtIdDbInfo handle, ExtensionState state,
                                                     bool checksOrvoMigration) {
    const auto [read, record] = selectAndReadRecord(handle, __func__);
    if (read < 0)
        return read;
    if (record.ExtType != ExtensionType::Hylo)
        return logAndReturn(
            kErrExtensionNotFound,
            "setExtensionStateAndUpdatePluginsInfoFile:  Extension other than HYLO plugin is not supported!");

    const auto [listed, productIds] =
        readMappedProducts(handle.extID, "setExtensionStateAndUpdatePluginsInfoFile: CKivoDBWrapper::");
    if (listed < 0)
        return listed;
    if (checksOrvoMigration && std::ranges::any_of(productIds, isOrvoHost) && !isOrvoMigrationSuccessful())
        return logAndReturn(kErrOrvoMigrationPending,
                            "CHyloExtension::setExtensionStateAndUpdatePluginsInfoFile: Orvo Migration is not "
                            "Successful for %d and status is %d. Hence blocking the user Operation",
                            handle.extID, kErrOrvoMigrationPending);

    if (isSetAlready(handle.extID, productIds, state)) {
        logInfo("setExtensionStateAndUpdatePluginsInfoFile: extension %d is in that state already", handle.extID);
        compareHostsLists(productIds, handle.isSystem);
        return kSuccess;
    }
    if (const auto status = storeState(handle, state, __func__); status < 0)
        return status;
    return rewritePluginsInfoFiles(productIds, handle.isSystem);
}

Result<ExtensionState> getExtensionStateByExtID(ExtIdDbInfo handle) {
    database().setExtensionDBSession(handle.isSystem);
    auto state = ExtensionState::Unknown;
    const auto status = database().getExtensionStateById(handle.extID, state);
    if (status < 0)
        logFailure(status, "CExtensionManager::getExtensionStateByExtID, getExtensionStateById failed with status %d");
    return {status, state};
}

bool isOrvoMigrationSuccessful() {
    bool isMigrated = false;
    for (const char* sapCode : {"ORVA", "ORVADV", "ORVAPR"}) {
        auto state = KivoMigratedState::NotMigrated;
        if (database().getMigratedState(sapCode, state) < 0) {
            logInfo("migrateOrvoExtensions: getMigratedState() failed to fetch migration state for host app %s!",
                    sapCode);
            return false;
        }
        isMigrated = isMigrated || state == KivoMigratedState::Migrated;
    }
    return isMigrated;
}

KivoStatus updatePluginState(ExtIdDbInfo handle, ExtensionType type, ExtensionState state) try {
    logTrace("CExtensionManager::updatePluginState() disabling extId %d on PP uninstall", handle.extID);
    database().setExtensionDBSession(handle.isSystem);
    return type == ExtensionType::Hylo ? parkHyloPlugin(handle, state) : parkTarnExtension(handle, state);
} catch (...) {
    return reportException("CExtensionManager::updatePluginState");
}

int updatePluginsState(const PluginList& plugins, ExtensionState state) {
    int count = 0;
    for (const auto& [handle, type] : plugins) {
        if (updatePluginState(handle, type, state) >= 0)
            ++count;
        else
            logTrace(
                "CExtensionManager::updatePluginsState::updatePluginState() setting disabled state failed for extId "
                "%d on PP uninstall",
                handle.extID);
    }
    return count;
}

int uninstallPlugins(const PluginList& plugins) {
    int count = 0;
    for (const auto& [handle, type] : plugins) {
        logTrace("CExtensionManager::uninstallPlugins() uninstalling extId %d on PP uninstall", handle.extID);
        if (uninstallExtension(handle, CKivoUninstallCallback()) < 0)
            continue;
        logTrace("CExtensionManager::uninstallPlugins::uninstallExtension() uninstalled extId %d on PP uninstall",
                 handle.extID);
        ++count;
    }
    return count;
}

KivoStatus rewritePluginsInfoFiles(bool isSystem) {
    database().setExtensionDBSession(isSystem);
    std::set<std::string> rewritten;
    auto result = kSuccess;
    for (const auto& product : catalogue().m_productList) {
        if (!product->doesSupportCommonHylo() || !rewritten.insert(product->getSAPCode()).second)
            continue;
        if (const auto status = product->updatePluginsInfoFileWrapper(UpdatePluginsInfoFileReason::Uninstall, isSystem);
            status < 0)
            result = status;
    }
    return result;
}

KivoStatus refreshPluginsInfoFile(const std::string& specifier) {
    const auto product = catalogue().getProductbySpecifier(specifier);
    if (!product)
        return logAndReturn(kErrProductNotFound,
                            "CExtensionManager::refreshPluginsInfoFile, failed product not found status");
    bool isStored = context().m_isProductTableUpToDate;
    if (!isStored && (database().isProdInDB(*product, isStored) < 0 || !isStored))
        return logAndReturn(kErrProductNotFound,
                            "CExtensionManager::refreshPluginsInfoFile failed product not found in db status");
    database().setExtensionDBSession(false);
    return product->updatePluginsInfoFileWrapper(UpdatePluginsInfoFileReason::RefreshPluginInfo, false);
}

bool reconcilePluginsInfoFiles(const Products& products, UpdatePluginsInfoFileReason reason) {
    bool isAnyRewritten = false;
    for (const bool isSystem : {false, true}) {
        // Without an account's own database, as for root, there are no lists of its own.
        if (!isSystem && !database().isOpen(DbType::User))
            continue;
        std::set<std::string> hostCodes;
        for (const auto& product : products) {
            if (!product->doesSupportCommonHylo() || !hostCodes.insert(product->m_tokenMgr.getHyloHostCode()).second)
                continue;
            database().setExtensionDBSession(isSystem);
            const auto [status, isRewritten] = product->reconcilePluginsInfoFile(reason, isSystem);
            if (status < 0)
                logError("CExtensionManager::reconcilePluginsInfoFiles: the %s file of %s stays as it is, status = %d!",
                         isSystem ? "machine's" : "user's", product->getSAPCode().c_str(), status);
            isAnyRewritten |= status >= 0 && isRewritten;
        }
    }
    return isAnyRewritten;
}

void sendRefreshMessage() {
    logTrace("CExtensionManager::sendRefreshMessage:: Sending Refresh MORIX message");
    manager().initCallback().sendRefreshMessage();
}

void sendPluginInfoRefreshMessage(const std::string& first, const std::string& second, const std::string& third,
                                  const std::string& fourth) {
    logTrace("CExtensionManager::sendPluginsInfoRefreshMessage:: Sending Refresh MORIX message");
    manager().initCallback().sendPluginInfoRefreshMessage(first, second, third, fourth);
}

}  // namespace CORVANE_KIVO::StateRoads

#include "database/DatabaseManager.h"

#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {

std::set<int> DatabaseManager::getProductIdsByExtIds(const std::vector<int>& extIds, bool isSystem) const {
    m_wrapper.setExtensionDBSession(isSystem);
    std::set<int> allProdIds;
    for (const int extId : extIds) {
        std::vector<int> prodIds;
        if (const auto status = m_wrapper.getProductIdListByExtId(extId, prodIds); status < 0)
            logError("DatabaseManager:getProductIdsByExtIds, getProductIdListByExtId failed with status : %d", status);
        else
            allProdIds.insert(prodIds.begin(), prodIds.end());
    }
    return allProdIds;
}

std::vector<std::pair<int, MoroStatus>> DatabaseManager::removeExtensions(const std::vector<int>& extIds,
                                                                          bool isSystem) const {
    logTrace("DatabaseManager::removeExtensions called");
    if (extIds.empty())
        return {};

    m_wrapper.setExtensionDBSession(isSystem);
    std::vector<std::pair<int, MoroStatus>> results;
    for (const int extId : extIds) {
        const auto status = m_wrapper.removeExtension(extId);
        if (status < 0)
            logWarning("DatabaseManager::removeDuplicateExtensions failed for extID : %d with status %d", extId,
                       status);
        results.emplace_back(extId, MoroStatus{status});
    }
    return results;
}

std::pair<MoroStatus, std::vector<CStructDBExtBasicInfo>> DatabaseManager::getExtInfoByType(bool isSystem,
                                                                                            ExtensionType type) const {
    m_wrapper.setExtensionDBSession(isSystem);
    auto result = m_wrapper.getExtBasicInfoByExtTypes({type});
    auto& outcome = result.first;
    if (outcome.status == kErrDBNotFound) {
        logError("DatabaseManager::getExtInfoByType() , no HYLO extension found in system DB");
        outcome.status = kSuccess;
    } else if (outcome.failed()) {
        logError("DatabaseManager::getExtInfoByType() faied with status %d with sub code %d and error \"%s\"",
                 outcome.status, outcome.subStatus, outcome.message.c_str());
    }
    return result;
}

std::vector<ExtIdDbInfo> DatabaseManager::removePluginProductAssociation(const std::vector<ExtIdDbInfo>& plugins,
                                                                         int prodId) const {
    std::vector<ExtIdDbInfo> removed;
    for (const auto& plugin : plugins) {
        m_wrapper.setExtensionDBSession(plugin.isSystem);
        if (const auto status = m_wrapper.removeExtensionProductMapping(prodId, plugin.extID); status < 0) {
            logError(
                "DatabaseManager::removePluginProductAssociation::removeExtensionProductMapping() removing product "
                "association from db on PP uninstall returned status %d",
                status);
        } else {
            removed.push_back(plugin);
        }
    }
    return removed;
}

KivoStatus DatabaseManager::getPluginHash(const std::string& pluginId, const std::string& version,
                                          std::string& hash) const {
    return m_wrapper.getPluginHash(pluginId, version, hash);
}

KivoStatus DatabaseManager::savePluginHash(const std::string& pluginId, const std::string& version,
                                           const std::string& hash) const {
    return m_wrapper.savePluginHash(pluginId, version, hash);
}

KivoStatus DatabaseManager::removePluginHash(const std::string& pluginId, const std::string& version) const {
    return m_wrapper.removePluginHash(pluginId, version);
}

}  // namespace CORVANE_KIVO

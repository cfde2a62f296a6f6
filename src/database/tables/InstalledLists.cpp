#include <map>
#include <set>

#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "database/tables/Clauses.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {
namespace {

using namespace sql::clauses;

// The records of a listing. `idColumn` is the plug-in's id, `more` are its state and its path, and `rest` says from
// where and which.
std::vector<CMoroPlugin> selectPlugins(sql::Session& session, bool isSystem, const std::string& idColumn,
                                       const std::string& more, const std::string& rest, const sql::Values& values) {
    std::vector<CMoroPlugin> plugins;
    session.forEachRow(
        "SELECT ExtID," + idColumn + ",ExtName,ExtVersion,ExtType,InstallSource,ExtDestType,SpecialType," + more +
            " FROM " + rest,
        values, [&](const sql::Row& row) {
            auto& plugin = plugins.emplace_back();
            std::string type;
            std::string state;
            row.read(plugin.m_extIdDbInfo.extID, plugin.m_pluginId, plugin.m_name, plugin.m_version, type,
                     plugin.m_installSource, plugin.m_destType, plugin.m_specialType, state, plugin.m_path);
            plugin.m_extType = CUtility::getExtensionType(type);
            plugin.m_state = CUtility::getExtensionState(state);
            plugin.m_extIdDbInfo.isSystem = plugin.m_isSystemPlugin = isSystem;
        });
    return plugins;
}

// The Hylo plug-ins that the user has for any of the products, by id.
std::map<int, CMoroPlugin> hyloPluginsOf(sql::Session& session, bool isSystem, const std::vector<int>& productIds) {
    const int userId = isSystem ? kAllUsersId : context().m_userDBUser.id;
    std::map<int, CMoroPlugin> plugins;
    for (const int productId : productIds) {
        for (auto& plugin : selectPlugins(
                 session, isSystem, "ExtIDInFile", std::string(kFirstState) + ",''",
                 std::string(kMappedExtensions) + " WHERE ExtType='HYLO' AND ProdID=?" + kOfUser, {productId, userId}))
            plugins.emplace(plugin.m_extIdDbInfo.extID, std::move(plugin));
    }
    return plugins;
}

// The rows of a query whose first column is an extension's id, under that id.
template <typename... Columns>
std::multimap<int, std::tuple<Columns...>> byExtension(sql::Session& session, const std::string& query,
                                                       const sql::Values& values) {
    std::multimap<int, std::tuple<Columns...>> rows;
    session.forEachRow(query, values, [&](const sql::Row& row) {
        std::pair<int, std::tuple<Columns...>> entry;
        std::apply([&](auto&... columns) { row.read(entry.first, columns...); }, entry.second);
        rows.insert(std::move(entry));
    });
    return rows;
}

}  // namespace

KivoStatus CKivoDBWrapper::getInstalledExtBasicInfo(std::vector<InstalledExtSummary>& summaries) const {
    return read("getInstalledExtBasicInfo", [&](sql::Session& session) {
        const auto query = std::string("SELECT ExtID,ExtName,") + kPluginId + ",COALESCE(" + kFirstState +
                           ",'Enabled'),ExtVersion,ExtType,InstallSource,PreInstalled,SpecialType "
                           "FROM Tb_ExtStatus LEFT JOIN Tb_ExtBasicInfo USING (ExtID) WHERE UserID=-1 OR UserID=?";
        session.forEachRow(query, {getCurrentUserId()}, [&](const sql::Row& row) {
            auto& summary = summaries.emplace_back();
            std::string state;
            row.read(summary.extId, summary.name, summary.descriptorId, state, summary.version, summary.typeText,
                     summary.installSource, summary.isPreInstalled, summary.specialType);
            summary.state = CUtility::getExtensionState(state);
        });
    });
}

KivoStatus CKivoDBWrapper::getInstalledExtIdProdIdMap(const std::vector<int>& extIds,
                                                      std::map<int, std::vector<int>>& productIds) const {
    return read("getExtBasicInfoById", [&](sql::Session& session) {
        if (extIds.empty())
            return;
        std::map<int, std::vector<int>> mapped;
        for (const auto& [extId, prodId] :
             session.selectRows<int, int>("SELECT ExtID,ProdID FROM Tb_ExtProductMap ORDER BY ExtID,ProdID"))
            mapped[extId].push_back(prodId);
        for (const int extId : extIds)
            productIds[extId] = mapped[extId];
    });
}

KivoStatus CKivoDBWrapper::fetchInstalledPlugins(const std::vector<int>& productIds, const std::string& hostCode,
                                                 std::vector<CMoroPlugin>& plugins, bool& invalid,
                                                 std::vector<ExtIdDbInfo>& handlesToRemove) const {
    return read("fetchInstalledPlugins", [&](sql::Session& session) {
        auto candidates = hyloPluginsOf(session, m_isSystemSession, productIds);
        if (candidates.empty())
            return;
        const auto hostVersions = byExtension<std::string, std::string>(
            session, "SELECT ExtID,MinVersion,MaxVersion FROM Tb_ExtProductInfo WHERE ProdName=?", {hostCode});
        const auto paths = byExtension<std::string>(
            session,
            "SELECT ExtID,Tb_FilePath.FilePath FROM Tb_ExtBasicInfo CROSS JOIN Tb_ExtFileMap USING (ExtID) "
            "CROSS JOIN Tb_FilePath USING (FileID) WHERE ExtType='HYLO'",
            {});

        for (auto& [extId, plugin] : candidates) {
            if (hostVersions.count(extId) > 1) {
                invalid = true;
                logError("CKivoDBWrapper::fetchInstalledPlugins failed for ext id: %d with std::exception: %s, "
                         "skipping the plugin!",
                         extId, "Extraction error");
            } else if (paths.count(extId) != 1) {
                invalid = true;
                if (!paths.contains(extId))
                    handlesToRemove.push_back(plugin.m_extIdDbInfo);
                logError("CKivoDBWrapper::fetchInstalledPlugins failed for ext id: %d with invalid count of "
                         "destination filepath",
                         extId);
            } else {
                if (const auto versions = hostVersions.find(extId); versions != hostVersions.end())
                    std::tie(plugin.m_hostMinVersion, plugin.m_hostMaxVersion) = versions->second;
                std::tie(plugin.m_path) = paths.find(extId)->second;
                plugins.push_back(std::move(plugin));
            }
        }
    });
}

KivoStatus CKivoDBWrapper::getInstalledPlugins(std::vector<CMoroPlugin>& plugins) const {
    const auto step = sql::Step("getInstalledPlugins").withSmallError().withoutReturnData();
    for (auto* active : getActiveDBSessions()) {
        const bool isSystem = active == m_systemSession.get();
        const auto status = sql::run(step, active, [&](sql::Session& session) {
            for (auto& plugin :
                 selectPlugins(session, isSystem, kPluginId, "'',''", std::string(kExtensions) + " WHERE UserID=?",
                               {context().currentUser(dbTypeOf(isSystem)).id}))
                plugins.push_back(std::move(plugin));
        });
        if (status < 0)
            return status;
    }
    return kSuccess;
}

Result<std::vector<CMoroPlugin>> CKivoDBWrapper::getAllUsersInstalledPluginsFromUserDB() const {
    if (!m_userSession)
        return {logAndReturn(kErrDBNoSession, "m_userSession is null, therefore return")};
    Result<std::vector<CMoroPlugin>> result;
    result.status = sql::run("getAllUsersInstalledPluginsFromUserDB", m_userSession.get(), [&](sql::Session& session) {
        std::set<std::string> seen;
        for (auto& plugin : selectPlugins(session, false, kPluginId, "State,FilePath",
                                          "Tb_ExtBasicInfo JOIN Tb_ExtProductMap USING (ExtID)", {})) {
            if (!seen.insert(plugin.m_pluginId).second)
                continue;
            logTrace("CKivoDBWrapper::getAllUsersInstalledPluginsFromUserDB: push the plugin with name %s",
                     plugin.m_name.c_str());
            result.value.push_back(std::move(plugin));
        }
    });
    return result;
}

KivoStatus CKivoDBWrapper::getPluginsDbHandleByPluginId(
    const std::vector<std::string>& pluginIds, std::vector<std::pair<std::string, ExtIdDbInfo>>& handles) const {
    if (pluginIds.empty())
        return kSuccess;
    if (!context().m_isRunningAsRoot && !m_userSession)
        return kErrDBNoSession;

    return readSystem("getPluginsDbHandleByPluginId", [&](sql::Session&) {
        std::map<std::string, ExtIdDbInfo> known;
        for (const auto type : {DbType::System, DbType::User}) {
            if (!isOpen(type))
                continue;
            for (const auto& [pluginId, extId] : session(type)->selectRows<std::string, int>(
                     std::string("SELECT ") + kPluginId + ",ExtID FROM " + kExtensions + " WHERE UserID=?",
                     {context().currentUser(type).id}))
                known.emplace(pluginId, ExtIdDbInfo{type == DbType::System, extId});
        }
        for (const auto& pluginId : pluginIds) {
            const auto found = known.find(pluginId);
            if (found == known.end())
                return kErrDBNotFound;
            handles.emplace_back(*found);
        }
        return kSuccess;
    });
}

KivoStatus CKivoDBWrapper::getPluginsOfUser(const std::string& sigraGuid, std::vector<CMoroPlugin>& plugins) const {
    return read("getPluginsOfUser", [&](sql::Session& session) {
        const auto query = std::string("SELECT ExtID,") + kPluginId + ",ExtType,InstallSource,Enabled FROM " +
                           kExtensions + " JOIN Tb_UserInfo USING (UserID) WHERE SigraGuid=?";
        session.forEachRow(query, {sigraGuid}, [&](const sql::Row& row) {
            auto& plugin = plugins.emplace_back();
            std::string type;
            row.read(plugin.m_extIdDbInfo.extID, plugin.m_pluginId, type, plugin.m_installSource, plugin.m_enabled);
            plugin.m_extType = CUtility::getExtensionType(type);
            plugin.m_extIdDbInfo.isSystem = plugin.m_isSystemPlugin = m_isSystemSession;
        });
    });
}

KivoStatus CKivoDBWrapper::migratePluginsOfUser(int userId, const std::vector<CMoroPlugin>& plugins) {
    for (const auto& plugin : plugins) {
        if (const auto status = saveExtensionStatus(plugin.m_extIdDbInfo.extID, userId, plugin.m_enabled); status < 0)
            return logAndReturn(status, "CExtensionBase::migrateUserPlugins() failed for extension %s, status is %d!",
                                plugin.m_pluginId.c_str(), status);
    }
    return kSuccess;
}

}  // namespace CORVANE_KIVO

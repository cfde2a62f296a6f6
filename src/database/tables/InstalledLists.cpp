/*
 * Lists installed extensions and plug-ins, for the current user, for a given user or for everyone
 * in the user database. Most of the plug-in lists go through the pair selectPlugin() and
 * readPlugin(), which agree on a fixed column order. Looking up many plug-in ids at once uses
 * PluginIndex, which reads a database once and answers from memory. Several methods append to the
 * caller's container and do not clear it, so a caller who reuses one gets the old entries as well.
 */
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "database/tables/Clauses.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {
namespace {

using namespace sql::clauses;

// The start of a query for readPlugin(); further columns may follow.
std::string selectPlugin() {
    // The column order is a contract with readPlugin(), which reads by position. The FROM clause
    // is left to the caller so that extra columns can be put in before it.
    return std::string("SELECT ExtID,") + kPluginId +
           ",ExtName,ExtVersion,ExtType,InstallSource,ExtDestType,SpecialType";
}

// Builds a plug-in from the eight columns of selectPlugin(); any columns the caller added after
// them land in `further`, in the same order. The database flag has to be passed in, as no column
// tells it.
template <typename... Columns>
CMoroPlugin readPlugin(const sql::Row& row, bool isSystem, Columns&... further) {
    CMoroPlugin plugin{.m_extIdDbInfo = {isSystem, 0}, .m_isSystemPlugin = isSystem};
    std::string kind;
    row.read(plugin.m_extIdDbInfo.extID, plugin.m_pluginId, plugin.m_name, plugin.m_version, kind,
             plugin.m_installSource, plugin.m_destType, plugin.m_specialType, further...);
    plugin.m_extType = CUtility::getExtensionType(kind);
    return plugin;
}

// The current user's own extensions in one database by plug-in id, read when the first is sought.
class PluginIndex {
public:
    // The session is borrowed and may be null, in which case find() finds nothing.
    PluginIndex(sql::Session* session, DbType type) : m_session(session), m_type(type) {}

    // The first call reads the table, later ones use that snapshot, so extensions added in between
    // go unnoticed. Keep an index no longer than one operation.
    std::optional<ExtIdDbInfo> find(const std::string& pluginId) {
        if (!m_session)
            return std::nullopt;
        if (!m_extIds)
            load();
        const auto found = m_extIds->find(pluginId);
        if (found == m_extIds->end())
            return std::nullopt;
        return ExtIdDbInfo{m_type == DbType::System, found->second};
    }

private:
    void load() {
        // Created before the rows arrive, so that a user without extensions also counts as loaded
        // and is not queried again for each id.
        m_extIds.emplace();
        // try_emplace() keeps the first row when two extensions share a plug-in id.
        for (auto& [pluginId, extId] : m_session->selectRows<std::string, int>(
                 std::string("SELECT ") + kPluginId + ",ExtID FROM " + kExtensions + " WHERE UserID=?",
                 {context().currentUser(m_type).id}))
            m_extIds->try_emplace(std::move(pluginId), extId);
    }

    sql::Session* m_session;
    // Selects which current user the rows are filtered by, and is also the source of the isSystem
    // flag in the answers.
    DbType m_type;
    // No value means not read yet, while an empty map means read and nothing found.
    std::optional<std::unordered_map<std::string, int>> m_extIds;
};

}  // namespace

// Covers the status rows of the current user and of user -1, and appends to `summaries`.
KivoStatus CKivoDBWrapper::getInstalledExtBasicInfo(std::vector<InstalledExtSummary>& summaries) const {
    // The two IFNULLs separate two cases: a mapping whose State is null gives an empty text,
    // whereas an extension with no mapping at all counts as Enabled.
    const auto query =
        std::string("SELECT ExtID,ExtName,") + kPluginId +
        ",ExtVersion,ExtType,InstallSource,PreInstalled,SpecialType,"
        "IFNULL((SELECT IFNULL(State,'') FROM Tb_ExtProductMap WHERE ExtID=Tb_ExtStatus.ExtID),'Enabled') "
        "FROM Tb_ExtStatus LEFT JOIN Tb_ExtBasicInfo USING (ExtID) WHERE UserID=-1 OR UserID=?";
    return read("getInstalledExtBasicInfo", [&](sql::Session& session) {
        session.forEachRow(query, {getCurrentUserId()}, [&](const sql::Row& row) {
            auto& summary = summaries.emplace_back();
            std::string state;
            row.read(summary.extId, summary.name, summary.descriptorId, summary.version, summary.typeText,
                     summary.installSource, summary.isPreInstalled, summary.specialType, state);
            summary.state = CUtility::getExtensionState(state);
        });
    });
}

// Each requested id gets an entry, an empty one if it is mapped to no product, and entries for
// other ids already in the map stay. With no ids requested the map is not touched.
KivoStatus CKivoDBWrapper::getInstalledExtIdProdIdMap(const std::vector<int>& extIds,
                                                      std::map<int, std::vector<int>>& productIds) const {
    return read("getExtBasicInfoById", [&](sql::Session& session) {
        if (extIds.empty())
            return;
        // The whole mapping table is read in one query and the wanted ids are picked from memory,
        // instead of one query per id. The ordering makes each product list ascending.
        std::unordered_map<int, std::vector<int>> stored;
        for (const auto& [extId, prodId] :
             session.selectRows<int, int>("SELECT ExtID,ProdID FROM Tb_ExtProductMap ORDER BY ExtID,ProdID"))
            stored[extId].push_back(prodId);
        for (const int extId : extIds)
            productIds[extId] = stored[extId];
    });
}

KivoStatus CKivoDBWrapper::getInstalledPlugins(std::vector<CMoroPlugin>& plugins) const {
    return readActive("getInstalledPlugins", [&](sql::Session& session) {
        // The lambda is not told which database it was given, so it compares the session with the
        // system one. The answer decides both the user id to filter by and the flag put on each
        // plug-in.
        const bool isSystem = &session == m_systemSession.get();
        session.forEachRow(selectPlugin() + " FROM " + kExtensions + " WHERE UserID=?",
                           {context().currentUser(dbTypeOf(isSystem)).id},
                           [&](const sql::Row& row) { plugins.push_back(readPlugin(row, isSystem)); });
    });
}

// Not restricted to a user: the query never looks at the status table. It reads the user database
// alone, so each plug-in is marked as non-system.
Result<std::vector<CMoroPlugin>> CKivoDBWrapper::getAllUsersInstalledPluginsFromUserDB() const {
    if (!m_userSession)
        return {logAndReturn(kErrDBNoSession, "m_userSession is null, therefore return")};

    std::vector<CMoroPlugin> plugins;
    std::unordered_set<std::string> listedIds;
    // The join yields a row per mapping, so a plug-in mapped to products 10 and 12 appears twice
    // and the second row is dropped. Path and state are therefore those of whichever mapping comes
    // first. Separate records sharing one plug-in id collapse in the same way.
    const auto appendOnce = [&](const sql::Row& row) {
        std::string path;
        std::string state;
        auto plugin = readPlugin(row, false, path, state);
        if (!listedIds.insert(plugin.m_pluginId).second)
            return;
        logTrace("CKivoDBWrapper::getAllUsersInstalledPluginsFromUserDB: push the plugin with name %s",
                 plugin.m_name.c_str());
        plugin.m_path = std::move(path);
        plugin.m_state = CUtility::getExtensionState(state);
        plugins.push_back(std::move(plugin));
    };
    const auto status =
        sql::run("getAllUsersInstalledPluginsFromUserDB", m_userSession.get(), [&](sql::Session& session) {
            session.forEachRow(
                selectPlugin() + ",FilePath,State FROM Tb_ExtBasicInfo JOIN Tb_ExtProductMap USING (ExtID)", {},
                appendOnce);
        });
    if (status < 0)
        return {status};
    return {kSuccess, std::move(plugins)};
}

// All or nothing in its status: the first id that neither database knows ends the search with
// kErrDBNotFound. Handles found before it have already been appended, so use them only on success.
KivoStatus CKivoDBWrapper::getPluginsDbHandleByPluginId(
    const std::vector<std::string>& pluginIds, std::vector<std::pair<std::string, ExtIdDbInfo>>& handles) const {
    if (pluginIds.empty())
        return kSuccess;
    // Root may go on without a user database; the index over a null session then simply finds
    // nothing.
    if (!context().m_isRunningAsRoot && !m_userSession)
        return kErrDBNoSession;

    return readSystem("getPluginsDbHandleByPluginId", [&](sql::Session& systemSession) {
        PluginIndex inSystemDB(&systemSession, DbType::System);
        PluginIndex inUserDB(m_userSession.get(), DbType::User);
        for (const auto& pluginId : pluginIds) {
            // The system database takes precedence when both hold the plug-in.
            auto handle = inSystemDB.find(pluginId);
            if (!handle)
                handle = inUserDB.find(pluginId);
            if (!handle)
                return kErrDBNotFound;
            handles.emplace_back(pluginId, *handle);
        }
        return kSuccess;
    });
}

// Selects by SigraGuid and not by the current user. Its column list is its own, with Enabled in
// it, so readPlugin() does not fit; name and version stay unset.
KivoStatus CKivoDBWrapper::getPluginsOfUser(const std::string& sigraGuid, std::vector<CMoroPlugin>& plugins) const {
    const auto query = std::string("SELECT ExtID,") + kPluginId + ",ExtType,InstallSource,Enabled FROM " + kExtensions +
                       " JOIN Tb_UserInfo USING (UserID) WHERE SigraGuid=?";
    return read("getPluginsOfUser", [&](sql::Session& session) {
        session.forEachRow(query, {sigraGuid}, [&](const sql::Row& row) {
            auto& plugin = plugins.emplace_back();
            std::string kind;
            row.read(plugin.m_extIdDbInfo.extID, plugin.m_pluginId, kind, plugin.m_installSource, plugin.m_enabled);
            plugin.m_extType = CUtility::getExtensionType(kind);
            plugin.m_extIdDbInfo.isSystem = plugin.m_isSystemPlugin = m_isSystemSession;
        });
    });
}

// Saves each plug-in's enabled flag for the given user. Only extID is passed on, so the ids must
// belong to the database that saveExtensionStatus() writes to. The first failure stops the loop,
// and what was saved before it is not undone here.
KivoStatus CKivoDBWrapper::migratePluginsOfUser(int userId, const std::vector<CMoroPlugin>& plugins) {
    for (const auto& plugin : plugins) {
        if (const auto status = saveExtensionStatus(plugin.m_extIdDbInfo.extID, userId, plugin.m_enabled); status < 0)
            return logAndReturn(status, "CExtensionBase::migrateUserPlugins() failed for extension %s, status is %d!",
                                plugin.m_pluginId.c_str(), status);
    }
    return kSuccess;
}

}  // namespace CORVANE_KIVO

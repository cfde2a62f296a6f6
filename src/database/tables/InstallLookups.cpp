/*
 * Answers questions about installed extensions from the extension, mapping and status tables. A
 * plug-in id is first resolved to its records by recordsOfPlugin(), then the records are narrowed
 * by extension type, and liveState() decides whether one still has a mapping that is not
 * Uninstalling. Two paths build on this: pluginRecordsIn() lists the matches of one database,
 * while seekPlugin() keeps a single best match that is carried from one database to the next.
 * Extension ids are meaningful only within their own database, so results for plug-in ids pair the
 * id with an isSystem flag.
 */
#include <optional>
#include <tuple>

#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/text/Texts.h"

namespace CORVANE_KIVO {
namespace {

// An empty state means that the record exists but has no mapping left other than Uninstalling
// ones, which getExtensionInfoByPluginIdAndExtTypes() reports as an inconsistency.
struct PluginRecord {
    ExtIdDbInfo handle;
    std::string version;
    std::optional<ExtensionState> state;  // that of the first mapping which is not Uninstalling
};

// Gives no value both for an extension without mappings and for one whose mappings are all
// Uninstalling; callers cannot tell the two apart. With several live mappings the query sets no
// order, so which state comes first is up to the database.
std::optional<ExtensionState> liveState(sql::Session& session, int extId) {
    const auto states =
        session.selectColumn<std::string>("SELECT State FROM Tb_ExtProductMap WHERE ExtID=? AND State<>?",
                                          {extId, CUtility::getExtensionStateString(ExtensionState::Uninstalling)});
    if (states.empty())
        return std::nullopt;
    return CUtility::getExtensionState(states.front());
}

// A record is matched by its ExtIDInFile, or by ExtName when that column is empty, hence the id is
// bound twice. The text in `order` goes into the statement as it is, so pass only constant SQL.
std::vector<std::tuple<int, std::string, std::string>> recordsOfPlugin(sql::Session& session,
                                                                       const std::string& pluginId,
                                                                       const char* order = "") {
    return session.selectRows<int, std::string, std::string>(
        std::string("SELECT ExtID,ExtVersion,ExtType FROM Tb_ExtBasicInfo "
                    "WHERE (ExtIDInFile<>'' AND ExtIDInFile=?) OR (ExtIDInFile='' AND ExtName=?)") +
            order,
        {pluginId, pluginId});
}

// The last written first; `liveOnly` leaves out those whose every mapping is Uninstalling.
std::vector<std::pair<ExtIdDbInfo, std::string>> pluginRecordsIn(sql::Session& session, bool isSystem,
                                                                 const std::string& pluginId,
                                                                 const std::vector<ExtensionType>& types,
                                                                 bool liveOnly) {
    // The types become texts here because ExtType is stored as text; the filter then runs in the
    // loop and not in the statement.
    const auto kinds = CUtility::getExtensionTypesString(CUtility::getExpectedExtensionTypes(types));
    std::vector<std::pair<ExtIdDbInfo, std::string>> handles;
    for (const auto& [extId, version, kind] : recordsOfPlugin(session, pluginId, " ORDER BY ExtID DESC")) {
        // The order of the tests saves queries: liveState() runs only for a record of a wanted
        // type and only when `liveOnly` is set. A record with no mapping at all is dropped then
        // too.
        if (CUtility::strFound(kinds, kind) && (!liveOnly || liveState(session, extId)))
            handles.push_back({{isSystem, extId}, version});
    }
    return handles;
}

// Leaves in `best` the first record with a state or else, counting one that it held before, the first of all.
void seekPlugin(sql::Session& session, bool isSystem, const std::string& pluginId,
                const std::vector<std::string>& kinds, std::optional<PluginRecord>& best) {
    // With records 4 and 7 without a state and 9 Enabled, `best` becomes 4, stays 4 at 7, then
    // becomes 9 and the search ends.
    for (const auto& [extId, version, kind] : recordsOfPlugin(session, pluginId)) {
        if (!CUtility::strFound(kinds, kind))
            continue;
        const auto state = liveState(session, extId);
        // A record without a state may fill an empty `best` but must not displace one found
        // earlier, perhaps in another database.
        if (state || !best)
            best = {{isSystem, extId}, version, state};
        if (state)
            return;
    }
}

}  // namespace

// The join needs a mapping to the product and a status row of the current user or of user -1; an
// extension lacking either counts as not found. In that case only isFound is written and the other
// outputs keep the caller's values.
KivoStatus CKivoDBWrapper::getExtensionStateByNameAndProdId(int prodId, const std::string& name, int& extId,
                                                            bool& isFound, bool& isEnabled,
                                                            std::string& version) const {
    return read("getExtensionStateByNameAndProdId", [&](sql::Session& session) {
        const auto rows = session.selectRows<int, std::string, std::string>(
            "SELECT Tb_ExtBasicInfo.ExtID,State,ExtVersion FROM Tb_ExtBasicInfo,Tb_ExtProductMap,Tb_ExtStatus "
            "WHERE Tb_ExtBasicInfo.ExtID=Tb_ExtProductMap.ExtID AND Tb_ExtBasicInfo.ExtID=Tb_ExtStatus.ExtID "
            "AND ExtName=? AND (UserID=-1 OR UserID=?) AND ProdID=?",
            {name, getCurrentUserId(), prodId});
        isFound = !rows.empty();
        if (!isFound)
            return;
        std::string state;
        // Should several rows match, the last one is taken, and the query sets no order among
        // them.
        std::tie(extId, state, version) = rows.back();
        isEnabled = CUtility::getExtensionState(state) == ExtensionState::Enabled;
    });
}

// The handle's own flag picks the database, since the same number may denote another extension in
// the other one. The result replaces the contents of userIds.
KivoStatus CKivoDBWrapper::getUserIdsByExtDbInfo(ExtIdDbInfo handle, std::vector<int>& userIds) const {
    return sql::run(sql::Step("getUserIdsByExtDbInfo").withSmallError().withoutReturnData(),
                    session(dbTypeOf(handle.isSystem)), [&](sql::Session& named) {
                        userIds =
                            named.selectColumn<int>("SELECT UserID FROM Tb_ExtStatus WHERE ExtID=?", {handle.extID});
                    });
}

// Finding nothing is still kSuccess: the caller learns it from the state NotInstalled, while
// handle and version stay as they were passed in. isInconsistent is only ever set to true here, so
// the caller has to initialise it to false.
KivoStatus CKivoDBWrapper::getExtensionInfoByPluginIdAndExtTypes(const std::string& pluginId,
                                                                 const std::vector<ExtensionType>& types, bool isForAll,
                                                                 int userId, ExtIdDbInfo& handle, ExtensionState& state,
                                                                 std::string& version, bool& isInconsistent) const {
    // The || binds tighter than the ?:, so either flag alone selects the passed userId.
    logDebug("CKivoDBWrapper::getExtensionInfoByPluginIdAndExtTypes userId %d",
             isForAll || context().m_isSysteDBReadOnly ? userId : getCurrentUserId());
    const auto step = sql::Step("getExtensionInfoByPluginIdAndExtTypes").withSmallError().withoutReturnData();
    const auto kinds = CUtility::getExtensionTypesString(CUtility::getExpectedExtensionTypes(types));

    // Shared by the turns of the loop, so that a stateless record from the first database can give
    // way to a live one from the second.
    std::optional<PluginRecord> best;
    for (auto* active : getActiveDBSessions()) {
        // Once there is a record, the next database is only asked, if it is open, for one with a state.
        if (best && (best->state || !active))
            break;
        const auto status = sql::run(step, active, [&](sql::Session& session) {
            seekPlugin(session, active == m_systemSession.get(), pluginId, kinds, best);
        });
        // A failure ends the search before any output but the state may have been written, even
        // when an earlier database had already supplied a record.
        if (status < 0)
            return status;
        if (!best)
            state = ExtensionState::NotInstalled;
    }

    if (best) {
        handle = best->handle;
        version = best->version;
        // Without a live mapping the state keeps its present value: NotInstalled if an earlier
        // database had no record, otherwise whatever the caller passed in.
        state = best->state.value_or(state);
    }
    if (best && !best->state) {
        isInconsistent = true;
        logInfo("CKivoDBWrapper::getExtensionInfoByPluginIdAndExtTypes: DB inconsistency encountered for plugin = %s",
                pluginId.c_str());
    }
    logTrace("getExtensionInfoByPluginIdAndExtTypes succeeded, extid : %d, isSystem : %d, installed : %d", handle.extID,
             best && best->handle.isSystem, best.has_value());
    return kSuccess;
}

KivoStatus CKivoDBWrapper::getLivePluginRecords(const std::string& pluginId, const std::vector<ExtensionType>& types,
                                                std::vector<std::pair<ExtIdDbInfo, std::string>>& handles) const {
    // Read before the query because pluginRecordsIn() stamps this flag on each handle.
    const bool isSystem = isSystemSession();
    return read("getLivePluginRecords",
                [&](sql::Session& session) { handles = pluginRecordsIn(session, isSystem, pluginId, types, true); });
}

KivoStatus CKivoDBWrapper::getPluginRecords(const std::string& pluginId, const std::vector<ExtensionType>& types,
                                            std::vector<ExtIdDbInfo>& handles) const {
    const bool isSystem = isSystemSession();
    return read("getPluginRecords", [&](sql::Session& session) {
        handles.clear();
        // Retiring and unmapped records are included here, unlike in getLivePluginRecords(); the
        // versions are dropped.
        for (const auto& [handle, version] : pluginRecordsIn(session, isSystem, pluginId, types, false))
            handles.push_back(handle);
    });
}

// Lists the Hylo extensions whose every mapping is Uninstalling, each with the products that still
// hold such a mapping. The inner query collects the ids having some other state, and NOT IN
// removes them.
KivoStatus CKivoDBWrapper::getWaitingPluginVersions(
    std::vector<std::pair<ExtIdDbInfo, std::vector<int>>>& waiting) const {
    const bool isSystem = isSystemSession();
    return read("getWaitingPluginVersions", [&](sql::Session& session) {
        waiting.clear();
        for (const auto& [extId, productId] : session.selectRows<int, int>(
                 "SELECT ExtID,ProdID FROM Tb_ExtProductMap JOIN Tb_ExtBasicInfo USING (ExtID) WHERE ExtType=? AND "
                 "ExtID NOT IN (SELECT ExtID FROM Tb_ExtProductMap WHERE State<>?) ORDER BY ExtID",
                 {CUtility::getExtensionTypeString(ExtensionType::Hylo),
                  CUtility::getExtensionStateString(ExtensionState::Uninstalling)})) {
            // Grouping compares with the last entry only, which works because the rows are ordered
            // by ExtID. Rows (3,10), (3,12), (5,10) give 3 with 10 and 12, then 5 with 10.
            if (waiting.empty() || waiting.back().first.extID != extId)
                waiting.push_back({{isSystem, extId}, {}});
            waiting.back().second.push_back(productId);
        }
    });
}

}  // namespace CORVANE_KIVO

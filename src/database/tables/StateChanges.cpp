// Writes which products an extension is mapped to, in which state, and which users have it.
#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"
#include "privileged/records/ExtensionRecords.h"

namespace CORVANE_KIVO {
namespace {

constexpr char kCountMappings[] = "SELECT count(*) FROM Tb_ExtProductMap WHERE ExtID=?";

// The same change of state for either road of a write.
struct StateChange {
    sql::Records records;
    sql::Work work;
};

StateChange changeForProduct(int extId, int prodId, const std::string& state) {
    return {
        [=] {
            if (!namesOneRow(extId) || !namesOneRow(prodId))
                return WriteRecords{};
            return WriteRecords{CExtProductMap::stateChange(extId, prodId, state)};
        },
        [=](sql::Session& session) {
            session.execute("UPDATE Tb_ExtProductMap SET State=? WHERE ExtID=? AND ProdID=?", {state, extId, prodId});
        }};
}

StateChange changeForAllProducts(int extId, ExtensionState state) {
    const auto text = CUtility::getExtensionStateString(state);
    return {[=] {
                return namesOneRow(extId) ? WriteRecords{CExtProductMap::stateChange(extId, kAnyId, text)}
                                          : WriteRecords{};
            },
            [=](sql::Session& session) {
                session.execute("UPDATE Tb_ExtProductMap SET State=? WHERE ExtID=?", {text, extId});
            }};
}

}  // namespace

KivoStatus CKivoDBWrapper::saveExtProductsStateMap(const std::vector<int>& extIds,
                                                   const std::vector<std::string>& states,
                                                   const std::vector<int>& prodIds, bool appendOnly) {
    if (extIds.empty())
        return logAndReturn(kSuccess, "CKivoDBWrapper::saveExtProductsStateMap, vExtId is of size 0");
    if (states.size() != extIds.size() || prodIds.size() != extIds.size())
        return logAndReturn(kErrMissingArgument, "CKivoDBWrapper::saveExtProductsStateMap, the lists differ in size");
    if (!m_session)
        return kErrDBNoSession;

    const int extId = extIds.front();
    return write(
        "saveExtProductsStateMap",
        [&] {
            WriteRecords records;
            if (!appendOnly && m_session->count(kCountMappings, {extId}) > 0)
                records.push_back(CExtProductMap::deletion(extId, kAnyId));
            records.push_back(CExtProductMap::insertion(extIds, prodIds, states));
            return records;
        },
        [&](sql::Session& session) {
            if (!appendOnly)
                session.execute("DELETE FROM Tb_ExtProductMap WHERE ExtID=?", {extId});
            std::vector<sql::Values> rows;
            for (size_t index = 0; index < extIds.size(); ++index)
                rows.push_back({extIds[index], prodIds[index], states[index]});
            session.executeForEach("INSERT INTO Tb_ExtProductMap(ExtID,ProdID,State) VALUES(?,?,?)", rows);
        });
}

KivoStatus CKivoDBWrapper::saveExtensionStatus(int extId, int userId, bool enabled) {
    int rowCount = 0;
    const auto status = read("saveExtensionStatus select query", [&](sql::Session& session) {
        rowCount = session.count("SELECT count(*) FROM Tb_ExtStatus WHERE ExtID=? and (UserID=? or UserID=-1)",
                                 {extId, userId});
    });
    if (status < 0 || rowCount > 0)
        return status;
    return write("saveExtensionStatus", {CExtStatus::insertion(extId, userId, enabled)}, [&](sql::Session& session) {
        session.execute("INSERT INTO Tb_ExtStatus VALUES(?,?,?)", {extId, userId, enabled});
    });
}

KivoStatus CKivoDBWrapper::updateExtensionStateInDB(int extId, int prodId, ExtensionState state) {
    const auto change = changeForProduct(extId, prodId, CUtility::getExtensionStateString(state));
    return write("updatePluginStateInDB", change.records, change.work);
}

KivoStatus CKivoDBWrapper::updateExtProductState(int extId, const std::string& state, int prodId) {
    const auto change = changeForProduct(extId, prodId, state);
    return write("updateExtProductState", change.records, change.work);
}

KivoStatus CKivoDBWrapper::updateExtensionStateByExtId(int extId, ExtensionState state) {
    int mappingCount = 0;
    const auto status = read("updateExtensionStateByExtId select query",
                             [&](sql::Session& session) { mappingCount = session.count(kCountMappings, {extId}); });
    if (status < 0 || mappingCount == 0)
        return status;
    const auto change = changeForAllProducts(extId, state);
    return write("updateExtensionStateByExtId", change.records, change.work);
}

KivoStatus CKivoDBWrapper::setExtensionStateByExtIdDbInfo(ExtIdDbInfo handle, ExtensionState state) {
    const auto step =
        sql::Step("setExtensionStateByExtDbInfo").withWording(sql::kTightWording).withSmallError().withoutReturnData();
    const auto change = changeForAllProducts(handle.extID, state);
    return handle.isSystem ? writeSystem(step, change.records, change.work)
                           : sql::runInTransaction(step, m_userSession.get(), change.work);
}

KivoStatus CKivoDBWrapper::updateMixedPavoInUserDB(ExtIdDbInfo handle) {
    logTrace("updateMixedPavoInUserDB for plugin id %d", handle.extID);
    if (handle.isSystem) {
        logTrace("updateMixedPavoInUserDB: not supported for system extensions.");
        return kSuccess;
    }
    const auto step = sql::Step("updateMixedPavoInUserDB").withWording(sql::kReaderWording).withOnlySQLiteReturnData();
    return sql::runInTransaction(step, m_userSession.get(), [&](sql::Session& session) {
        session.execute("UPDATE Tb_ExtBasicInfo SET ExtDestType=? WHERE ExtID=?",
                        {KivoExtensionDestType::Mixed, handle.extID});
    });
}

}  // namespace CORVANE_KIVO

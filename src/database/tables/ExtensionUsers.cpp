// Reads which users have an extension.
#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "database/tables/Clauses.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {
namespace {

constexpr char kUsersOfExtension[] = "SELECT UserID FROM Tb_ExtStatus WHERE ExtID=?";

// The extensions installed for single users that are enabled for some product, that another user has, and that are
// not enabled for this one.
std::vector<int> selectEnabledForOthers(sql::Session& session, int userId) {
    using namespace sql::clauses;
    return session.selectColumn<int>(
        std::string("SELECT DISTINCT ExtID FROM ") + kMappedExtensions + " WHERE State=? AND ExtDestType=?" +
            kOfOtherUsers + " AND UserID!=-1 AND ExtID NOT IN (SELECT ExtID FROM Tb_ExtStatus WHERE Enabled=1" +
            kOfUser + ")",
        {CUtility::getExtensionStateString(ExtensionState::Enabled), KivoExtensionDestType::User, userId, userId});
}

}  // namespace

KivoStatus CKivoDBWrapper::getUserIdList(std::vector<int>& userIds) const {
    return readSystem("getUserIdList", [&](sql::Session& session) {
        userIds = session.selectColumn<int>("SELECT UserID FROM Tb_UserInfo");
    });
}

KivoStatus CKivoDBWrapper::getUserIdsByExtId(int extId, std::vector<int>& userIds) const {
    return read("getUserIdsByExtId", [&](sql::Session& session) {
        userIds = session.selectColumn<int>(kUsersOfExtension, {extId});
        return userIds.empty() ? kErrDBNotFound : kSuccess;
    });
}

Result<std::vector<int>> CKivoDBWrapper::getUserIdsByExtIdFromUserDB(int extId) const {
    logTrace("Check users for extIds %d", extId);
    if (!m_userSession)
        return {logAndReturn(kErrDBNoSession, "m_userSession is null, therefore return")};
    Result<std::vector<int>> result;
    result.status = sql::run("getUserIdsByExtIdFromUserDB", m_userSession.get(), [&](sql::Session& session) {
        result.value = session.selectColumn<int>(kUsersOfExtension, {extId});
        logTrace("No of user associated wiith extension %d are %zu", extId, result.value.size());
    });
    return result;
}

bool CKivoDBWrapper::onlyOneUserLeft(int extId) const {
    return sql::ask("CKivoDBWrapper::onlyOneUserLeft, SQLiteException : ", m_session, false,
                    [&](sql::Session& session) {
                        return session.count("SELECT count(*) FROM Tb_ExtStatus WHERE ExtID=?", {extId}) < 2;
                    });
}

KivoStatus CKivoDBWrapper::getEnabledExtensionsOfOtherUsers(
    std::map<ExtIdDbInfo, std::vector<int>>& usersByHandle) const {
    return sql::run("getEnabledExtensionsOfOtherUsers", m_userSession.get(), [&](sql::Session& session) {
        for (const int extId : selectEnabledForOthers(session, context().m_userDBUser.id)) {
            usersByHandle.try_emplace(
                {false, extId}, session.selectColumn<int>(std::string(kUsersOfExtension) + " AND Enabled=1", {extId}));
        }
    });
}

}  // namespace CORVANE_KIVO

// The users that a database knows, and the host's records of failed installs.
#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/text/Numbers.h"
#include "privileged/records/SystemRecords.h"

namespace CORVANE_KIVO {
namespace {

constexpr int kNoUserId = -1;

sql::Step newUserStep() {
    return sql::Step("addUser").withSuffix(" failed to get userID of new user").withWording(sql::kReaderWording);
}

KivoStatus findUser(sql::Session& session, const std::string& userName, const std::string& sigraGuid, int& userId) {
    const auto status =
        sql::selectCounted(session, "SELECT COUNT(*),UserID FROM Tb_UserInfo WHERE UserName=? AND SigraGuid=?",
                           {userName, sigraGuid}, userId);
    if (status < 0)
        userId = kNoUserId;
    return status;
}

KivoStatus readFailures(const sql::Step& step, sql::Session* userSession, const sql::Work& work) {
    return context().m_isRunningAsRoot ? kSuccess : sql::run(step, userSession, work);
}

KivoStatus writeFailures(const sql::Step& step, sql::Session* userSession, const sql::Work& work) {
    if (context().m_isRunningAsRoot)
        return kSuccess;
    return sql::runInTransaction(step.withWording(sql::kReaderWording).withOnlySQLiteReturnData(), userSession, work);
}

}  // namespace

KivoStatus CKivoDBWrapper::getUserId(const std::string& userName, int& userId, const std::string& sigraGuid) const {
    return read(sql::Step("Failed to get UserId").withSuffix(""),
                [&](sql::Session& session) { return findUser(session, userName, sigraGuid, userId); });
}

KivoStatus CKivoDBWrapper::addUser(const std::string& userName, int& userId, const std::string& sigraGuid) {
    logDebug("CKivoDBWrapper::addUser");
    userId = kNoUserId;
    if (sigraGuid.empty())
        return logAndReturn(kErrNoUserGuid, "CKivoDBWrapper::addUser, sigra guid is empty, do not add to DB!");

    if (LaunchTezuForSystemDB()) {
        if (const auto status = addUserUsingElevation(userName, sigraGuid); status < 0)
            return logFailure(status, "CKivoDBWrapper::addUser, addUserUsingElevation failed with status %d");
        return readSystem(newUserStep(),
                          [&](sql::Session& session) { return findUser(session, userName, sigraGuid, userId); });
    }
    return sql::runInTransaction("addUser", m_session, [&](sql::Session& session) {
        session.execute("INSERT INTO Tb_UserInfo(UserName, SigraGuid) VALUES(?,?)", {userName, sigraGuid});
        session.selectOne("SELECT last_insert_rowid()", {}, userId);
    });
}

KivoStatus CKivoDBWrapper::addUserUsingElevation(const std::string& userName, const std::string& sigraGuid) {
    return sql::queue(newUserStep(), [&] { return WriteRecords{CUserInfo::insertion(userName, sigraGuid)}; });
}

KivoStatus CKivoDBWrapper::saveFailedExtension(const Kivo_FailedExtension& record) {
    return writeFailures("saveFailedExtension", m_userSession.get(), [&](sql::Session& session) {
        session.execute("INSERT OR REPLACE INTO Tb_FailedExtensions(CorvaneId,ExtensionId,Reason,RetryTimePrevious,"
                        "RetryTimeLast,InstallationFailure,PPQuit) VALUES(?,?,?,?,?,?,?)",
                        {record.CorvaneId, record.ExtensionId, record.Reason, record.RetryTimePrevious,
                         record.RetryTimeLast, record.InstallationFailure, record.PPQuit});
    });
}

KivoStatus CKivoDBWrapper::removeFailedExtension(const Kivo_FailedExtension& record) {
    return writeFailures("removeFailedExtension", m_userSession.get(), [&](sql::Session& session) {
        session.execute("DELETE FROM Tb_FailedExtensions WHERE CorvaneId=? AND ExtensionId=?",
                        {record.CorvaneId, record.ExtensionId});
    });
}

KivoStatus CKivoDBWrapper::getFailedExtension(const Kivo_FailedExtension& key, Kivo_FailedExtension& record) const {
    return readFailures("getFailedExtensions", m_userSession.get(), [&](sql::Session& session) {
        return sql::selectCounted(
            session,
            "SELECT COUNT(*),CorvaneId,ExtensionId,Reason,RetryTimePrevious,RetryTimeLast,"
            "InstallationFailure,PPQuit FROM Tb_FailedExtensions WHERE CorvaneId=? AND ExtensionId=?",
            {key.CorvaneId, key.ExtensionId}, record.CorvaneId, record.ExtensionId, record.Reason,
            record.RetryTimePrevious, record.RetryTimeLast, record.InstallationFailure, record.PPQuit);
    });
}

KivoStatus CKivoDBWrapper::getFailedExtensionList(const std::string& corvaneId, std::vector<int>& extensionIds) const {
    extensionIds.clear();
    return readFailures("getFailedExtensionList", m_userSession.get(), [&](sql::Session& session) {
        for (const auto& text : session.selectColumn<std::string>(
                 "SELECT ExtensionId FROM Tb_FailedExtensions WHERE CorvaneId=?", {corvaneId}))
            CUtility::convertFromString(extensionIds.emplace_back(), text);
    });
}

KivoStatus CKivoDBWrapper::getCountFailedExtension(const std::string& corvaneId, long& count) const {
    if (context().m_isRunningAsRoot)
        count = 0;
    return readFailures("getCountFailedExtensions", m_userSession.get(), [&](sql::Session& session) {
        const int stored = session.count("SELECT COUNT(*) FROM Tb_FailedExtensions WHERE CorvaneId=?", {corvaneId});
        if (stored == 0)
            return kErrDBNotFound;
        count = stored;
        return kSuccess;
    });
}

}  // namespace CORVANE_KIVO

#include <Poco/Data/DataException.h>
#include <Poco/Data/SQLite/Connector.h>

#include "analytics/AnalyticsSink.h"
#include "analytics/DatabaseEvents.h"
#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "files/Permissions.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {
namespace {

std::unique_ptr<sql::Session> openFile(const std::string& path) {
    try {
        auto session = std::make_unique<sql::Session>(path);
        return session->isConnected() ? std::move(session) : nullptr;
    } catch (const Poco::Data::ConnectionFailedException&) {
        return nullptr;
    }
}

// Only a new file and the installer's custom hook change the schema, so an ordinary user's opening writes nothing.
MoroStatus completeSchema(sql::Session& session, DbType type) {
    if (!session.hasTable("Tb_ExtBasicInfo")) {
        if (type == DbType::System)
            context().m_isNewSystemDB = true;
        if (auto created = CKivoDBWrapper::createExtensionTable(&session, type); created.failed()) {
            logError("start system db failed");
            return created;
        }
    }
    if (type != DbType::System || !context().m_isSysteDBReadOnly)
        return {};
    auto created = CKivoDBWrapper::createHashTbl(&session, type);
    if (created.failed()) {
        logError("%s", created.message.c_str());
        return created;
    }
    return CKivoDBWrapper::createHostEntryTable(session, type);
}

struct Opening {
    MoroStatus result;
    const char* failedStep = nullptr;  // as an event names it; a link or a missing file gets no event
};

// Leaves `session` alone unless the file is fit for use.
Opening openDatabase(const std::string& path, DbType type, std::unique_ptr<sql::Session>& session) {
    if (const auto links = utils::CFileUtils::validateLinksOnFile(path); links.failed())
        return {{logFailure(links.status, "CKivoDBWrapper::connectDBSession: DB file is a link, error is %d!")}};

    try {
        auto opened = openFile(path);
        if (!opened)
            return {{kErrDBConnectFailed}, "createSession"};
        if (const auto schema = completeSchema(*opened, type); schema.failed())
            return {schema, "completeDBSchemaCreation"};
        session = std::move(opened);
        return {};
    } catch (const Poco::Exception& exception) {
        return {{kErrDBException, 0, exception.displayText()}, "connectDBSession"};
    }
}

}  // namespace

MoroStatus CKivoDBWrapper::startup(const std::string& systemDbPath, const std::string& userDbPath) {
    logInfo("CKivoDBWrapper::startup");
    if (m_systemSession || m_userSession)
        return {kErrDBConnectFailed};
    logTrace("CKivoDBWrapper::startup, All sessions are NULL");

    try {
        registerConnector();
        if (const auto status = connectDBSession(systemDbPath, DbType::System, m_systemSession); status < 0)
            return {
                logFailure(status, "CKivoDBWrapper::startup failed. Failed to connect with system DB with status %d ")};
        setConfigVersionReader([this] {
            std::string version;
            getLumoConfigVersion(version);
            return version;
        });
        if (context().m_isRunningAsRoot || context().m_isSysteDBReadOnly)
            return {};
        if (const auto status = connectDBSession(userDbPath, DbType::User, m_userSession); status < 0)
            return {
                logFailure(status, "CKivoDBWrapper::startup failed. Failed to connect with user DB with status %d ")};
        return {};
    } catch (const Poco::Exception& exception) {
        logError("Failed to connectdb, SQLiteException : %s", exception.displayText().c_str());
        return {kErrDBConnectFailed, 0, "Failed to connectdb : " + exception.displayText()};
    }
}

KivoStatus CKivoDBWrapper::connectUserDBSession(const std::string& path) {
    logTrace("CKivoDBWrapper::connectUserDBSession");
    if (m_userSession)
        return kSuccess;
    if (path.empty())
        return logAndReturn(
            kErrFolderNotFound,
            "CKivoDBWrapper::connectDBSession, Failed to connect to user DB, specified DBpath is not found");

    registerConnector();
    const auto status = openDatabase(path, DbType::User, m_userSession).result.status;
    if (status == kErrDBConnectFailed)
        logError("CKivoDBWrapper::connectUserDBSession, Failed to connect to user DB");
    else if (status == kErrDBException)
        logError("CKivoDBWrapper::connectUserDBSession failed with SQLiteException : ");
    return status;
}

KivoStatus CKivoDBWrapper::openUserDatabaseAt(const std::string& path, std::unique_ptr<sql::Session>& session) {
    const auto status = openDatabase(path, DbType::User, session).result.status;
    return status < 0 ? status : (session ? kSuccess : kErrDBConnectFailed);
}

KivoStatus CKivoDBWrapper::connectDBSession(const std::string& path, DbType type,
                                            std::unique_ptr<sql::Session>& session) {
    logTrace("CKivoDBWrapper::connectDBSession type %s having path %s", CUtility::getDBTypeString(type).c_str(),
             path.c_str());
    if (path.empty()) {
        logError("CKivoDBWrapper::connectDBSession, Failed to connect to DB type %d specified DBpath is not found",
                 toInt(type));
        createDBAnalytics(type, "createSession", {kErrFolderNotFound});
        return kErrFolderNotFound;
    }

    const auto [result, failedStep] = openDatabase(path, type, session);
    if (result.status == kErrDBConnectFailed)
        logError("CKivoDBWrapper::connectDBSession, Failed to connect to DB type %d", toInt(type));
    else if (result.status == kErrDBException)
        logError("CKivoDBWrapper::connectDBSession failed with SQLiteException : ");
    if (failedStep)
        createDBAnalytics(type, failedStep, result);
    return result.status;
}

KivoStatus CKivoDBWrapper::disconnectDBSession(std::unique_ptr<sql::Session>& session) {
    if (!session)
        return kSuccess;
    session->close();
    if (session->isConnected())
        return kErrDBDisconnectFailed;
    session.reset();
    return kSuccess;
}

// POCO counts registrations, and the host may hold one of its own.
void CKivoDBWrapper::registerConnector() {
    if (!std::exchange(m_connectorRegistered, true))
        Poco::Data::SQLite::Connector::registerConnector();
}

void CKivoDBWrapper::shutdown() {
    if (m_systemSession)
        setConfigVersionReader(nullptr);
    m_session = nullptr;
    disconnectDBSession(m_systemSession);
    disconnectDBSession(m_userSession);
    if (std::exchange(m_connectorRegistered, false))
        Poco::Data::SQLite::Connector::unregisterConnector();
}

}  // namespace CORVANE_KIVO

#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "KivoCoreLib.h"
#include "foundation/MoroStatus.h"
#include "model/DestFileInfo.h"
#include "model/ExtPavoInfo.h"
#include "model/MoroPlugin.h"
#include "model/ProductData.h"
#include "model/StructDBExtBasicInfo.h"
#include "model/StructDBExtL10nInfo.h"

namespace CORVANE_KIVO {

namespace sql {
class Records;
class Session;
class Work;
struct Step;
}  // namespace sql

// The only code that touches the two databases: the machine's ("system") and the user's, which have one schema.
//
// An operation works on the current session unless it says otherwise. It answers kErrDBNoSession when the session
// that it needs is not open and kErrDBException, logged, when a statement fails; it never throws. A process that is
// not root reads the system database itself, and its writes to it travel as records to the privileged helper.
// There is no lock: callers take turns.
class CKivoDBWrapper {
public:
    static CKivoDBWrapper& getInstance();
    static void setInstance(std::unique_ptr<CKivoDBWrapper> instance);

    // Drops an open batch, closes both databases and destroys the instance.
    static void terminate();

    CKivoDBWrapper();
    CKivoDBWrapper(const CKivoDBWrapper&) = delete;
    CKivoDBWrapper& operator=(const CKivoDBWrapper&) = delete;
    ~CKivoDBWrapper();

    // ---- Sessions (Connections.cpp) ----

    // Opens the system database and, unless the process runs as root, the user's. The files must exist; an empty
    // one gets the schema. No session is current afterwards.
    MoroStatus startup(const std::string& systemDbPath, const std::string& userDbPath);

    // Opens the user's database later on; one that is open stays.
    KivoStatus connectUserDBSession(const std::string& path);
    void shutdown();

    void setExtensionDBSession(bool isSystem);
    bool isSystemSession() const { return m_isSystemSession; }
    bool isOpen(DbType type) const { return session(type) != nullptr; }

    // The signed-in user's row id in the current database.
    int getCurrentUserId() const;

    // Whether writes to the system database, and writes to the current one, go to the helper.
    static bool LaunchTezu();
    bool LaunchTezuForSystemDB() const { return LaunchTezu() && m_isSystemSession; }

    // ---- Transactions (Transactions.cpp); ScopedTransaction pairs them ----

    // Direct transactions nest. Batches for the helper do not: the first end sends, and a rollback drops all.
    KivoStatus beginTransaction();
    KivoStatus endTransaction();
    void rollbackTransaction();
    KivoStatus beginTransactionOnSystemDB();
    KivoStatus endTransactionOnSystemDB();
    void rollbackTransactionOnSystemDB();
    KivoStatus beginTransactionOnUserDB();
    KivoStatus endTransactionOnUserDB();
    void rollbackTransactionOnUserDB();

    // ---- Schema (Schema.cpp) ----

    // Each of these runs its statements in one transaction, and answers kErrDBSchemaFailed when one fails.
    static MoroStatus createExtensionTable(sql::Session* session, DbType type);
    static MoroStatus createHashTbl(sql::Session* session, DbType type);
    static KivoStatus createCommonTable(sql::Session* session);
    KivoStatus createFailedExtensionTable();
    MoroStatus executeSQL(std::span<const char* const> statements);

    // On the system session.
    KivoStatus checkNonTarnTbl();
    KivoStatus createNonTarnTable();

    // Pads the stored versions of Hylo plug-ins to three parts.
    static KivoStatus fixHyloPluginVersionFormat(sql::Session* session);

    KivoStatus getLumoConfigVersion(std::string& version) const;
    // @@ products: declarations of the product, configuration and user tables replace this line.

    // ---- Extension records ----

    // @@ writers: declarations of the record writers replace this line.

    // ---- States and lookups ----

    // @@ lookups: declarations of the state and lookup operations replace this line.

    // ---- Read-back, removal and plug-ins ----

    // @@ readback: declarations of the read-back, removal and plug-in operations replace this line.

    // ---- The sessions themselves, for the tests of this class and its own files; null when not open ----

    sql::Session* session(DbType type) const {
        return (type == DbType::System ? m_systemSession : m_userSession).get();
    }

    // The system session and, unless the process runs as root outside the custom hook, the user's.
    std::vector<sql::Session*> getActiveDBSessions() const;

    // Where the configuration keys live: the system session in the custom hook, else the user's.
    sql::Session* getActiveUserDBSessions() const;

private:
    void registerConnector();
    static KivoStatus connectDBSession(const std::string& path, DbType type, std::unique_ptr<sql::Session>& session);
    static KivoStatus disconnectDBSession(std::unique_ptr<sql::Session>& session);

    // The frames of Frame.h on the current session.
    KivoStatus read(const sql::Step& step, const sql::Work& work) const;
    KivoStatus write(const sql::Step& step, const sql::Records& records, const sql::Work& work);

    // The same on the system session, whichever is current.
    KivoStatus readSystem(const sql::Step& step, const sql::Work& work) const;
    KivoStatus writeSystem(const sql::Step& step, const sql::Records& records, const sql::Work& work);

    std::unique_ptr<sql::Session> m_systemSession;
    std::unique_ptr<sql::Session> m_userSession;
    sql::Session* m_session = nullptr;  // the current one
    bool m_isSystemSession = false;
    bool m_connectorRegistered = false;
};

// Short for CKivoDBWrapper::getInstance().
inline CKivoDBWrapper& database() {
    return CKivoDBWrapper::getInstance();
}

}  // namespace CORVANE_KIVO

#pragma once

#include <map>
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

    // ---- An extension's own row (ExtensionRow.cpp) ----

    // Rewrites the row `extId`; one of 0 or less asks for a new row and receives its id, which no earlier extension
    // of this database had. A batch for the helper can hold only one new row, since ids are predicted from the file.
    KivoStatus saveExtBasicInfo(const CStructDBExtBasicInfo& info, int& extId);

    // ---- What the descriptor lists (DescriptorLists.cpp) ----

    // Each replaces the rows that the extension has in its table.
    KivoStatus saveExtProductInfoList(int extId, const std::vector<CPavoProductInfo>& requirements);
    KivoStatus saveExtFileInfo(int extId, const std::vector<CExtContentFileList>& groups);
    KivoStatus saveCustomTokenInfo(int extId, const std::vector<CExtensionFileToken>& tokens);
    KivoStatus saveExtL10nInfo(int extId, const std::map<std::string, CStructDBExtL10nInfo>& textsByLocale);

    // Overwrites every requirement of the extension, or adds its first. It never goes through the helper.
    KivoStatus saveExtProductInfo(int extId, const CPavoProductInfo& requirement);

    // kErrDBNotFound and an empty name when the extension has no texts for exactly that locale.
    KivoStatus getDisplayNameOfExtension(int extId, const std::string& locale, std::string& displayName) const;

    // Each adds one row; a pair that is stored already fails. `extId` requires the other.
    KivoStatus saveExtDependencyInfo(int extId, const std::string& requiredName);
    KivoStatus saveExtDependency(int extId, int requiredExtId);

    // The number of required names.
    KivoStatus getExtDependencyCount(int extId, int& count) const;

    // ---- Installed files (InstalledFiles.cpp) ----

    // Replaces the extension's list. A path has one row, whichever extensions list it and in whatever ASCII case;
    // that row is never changed or deleted here.
    KivoStatus saveInstalledFiles(int extId, const std::vector<CDestFileInfo>& files);

    // With `longestFirst` all that a folder holds comes before the folder. A failure leaves `files` as it was.
    KivoStatus getInstalledFiles(int extId, bool longestFirst, std::vector<CDestFileInfo>& files) const;
    KivoStatus getInstalledFiles(int extId, std::vector<CDestFileInfo>& files) const {
        return getInstalledFiles(extId, false, files);
    }

    // ---- What an install asks first (InstallLookups.cpp) ----

    // Whether the product has an extension of that name for the current user or for all. Only when one is found are
    // the other three written; of several, the last holds.
    KivoStatus getExtensionStateByNameAndProdId(int prodId, const std::string& name, int& extId, bool& isFound,
                                                bool& isEnabled, std::string& version) const;

    // The users with a status row, kAllUsersId among them, in the database that the handle names.
    KivoStatus getUserIdsByExtDbInfo(ExtIdDbInfo handle, std::vector<int>& userIds) const;

    // Seeks a record of one of the kinds by its descriptor id or, if it has none, its name; the system database comes
    // first. Without one only `state` is written, as NotInstalled. A record that no product maps, or all as
    // Uninstalling, is taken only for want of another: it sets `isInconsistent` and has no state of its own, so `state`
    // is left as it was for the system database and is NotInstalled for the user's. `isForAll` and `userId` only
    // show in the log.
    KivoStatus getExtensionInfoByPluginIdAndExtTypes(const std::string& pluginId,
                                                     const std::vector<ExtensionType>& types, bool isForAll, int userId,
                                                     ExtIdDbInfo& handle, ExtensionState& state, std::string& version,
                                                     bool& isInconsistent) const;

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

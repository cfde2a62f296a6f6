/*
 * Creates the database tables from lists of SQL statements and rewrites short versions of Hylo
 * extensions. The methods that run a list hand it to runAll, which executes it in order inside
 * Session::transact and turns a Poco exception into a logged kErrDBSchemaFailed. They differ in
 * the session they use and in whether a failure also goes to createDBAnalytics. The NonTarn
 * methods and the version rewrite bypass runAll and use readSystem, sql::run and
 * sql::runInTransaction.
 */
#include <algorithm>
#include <array>

#include <Poco/Exception.h>

#include "analytics/DatabaseEvents.h"
#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "database/Tables.h"
#include "foundation/Log.h"
#include "foundation/text/Versions.h"

namespace CORVANE_KIVO {
namespace {

using namespace sql::tables;

// SQLite fixes the encoding once the database has content, so this must come before the first
// CREATE TABLE in a list.
constexpr char kEncoding[] = "PRAGMA encoding = 'UTF-8'";
constexpr char kForeignKeys[] = "PRAGMA foreign_keys = ON";  // has no effect inside a transaction, and must have none

// Order counts: a CREATE INDEX needs its table to exist, so the two stand last, and the failure
// text of createExtensionTable gives a position in this list, counted from 0. Adding a statement
// means raising 23 as well; with a size too large, the unused places would be null pointers.
constexpr std::array<const char*, 23> ppCreateExtensionTablesSQL{
    kEncoding,
    kForeignKeys,
    kExtBasicInfo,
    kExtProductMap,
    kExtStatus,
    kExtL10nInfo,
    kExtProductInfo,
    kExtFileInfo,
    kCustomTokenInfo,
    kExtDependencyInfo,
    kExtDependency,
    kFilePath,
    kExtFileMap,
    kConfigParam,
    kFailedExtensions,
    kUserInfo,
    kLumoConfig,
    kProductInfo,
    kNonTarnFileType,
    kExtHash,
    kExtCfgEntry,
    "CREATE INDEX IDX_EXTNAME ON Tb_ExtBasicInfo (ExtName)",
    "CREATE INDEX IDX_FILEPATH ON Tb_FilePath (FilePath)",
};
constexpr std::array<const char*, 5> ppCreateCommonTablesSQL{kEncoding, kForeignKeys, kLumoConfig, kProductInfo,
                                                             kNonTarnFileType};
constexpr std::array<const char*, 1> ppCreateHashTableSQL{kExtHash};
constexpr std::array<const char*, 1> ppCreateFailedExtensionsSQL{kFailedExtensions};

// Runs all statements or none. A failure is logged as `describe` words it, given the index of the statement.
MoroStatus runAll(sql::Session* session, std::span<const char* const> statements,
                  const std::function<std::string(size_t)>& describe) {
    if (!session)
        return {kErrDBNoSession};
    // Declared outside the try so that the handler can tell which statement failed: 2 means the
    // third. A failed BEGIN leaves 0, and a failed COMMIT leaves the size of the list, such as 23
    // for the extension tables.
    size_t index = 0;
    try {
        return {session->transact([&] {
            for (; index < statements.size(); ++index)
                session->execute(statements[index]);
            return kSuccess;
        })};
    } catch (const Poco::Exception& exception) {
        auto message = describe(index) + ", SQLiteException : " + exception.displayText();
        logError("%s", message.c_str());
        return {kErrDBSchemaFailed, 0, std::move(message)};
    }
}

MoroStatus runAll(sql::Session* session, std::span<const char* const> statements, const char* failure) {
    return runAll(session, statements, [&](size_t) { return failure; });
}

}  // namespace

MoroStatus CKivoDBWrapper::createExtensionTable(sql::Session* session, DbType type) {
    logTrace("CKivoDBWrapper::createExtensionTable");
    auto result = runAll(session, ppCreateExtensionTablesSQL, [](size_t index) {
        return "CreateExtensionTable failed for index " + std::to_string(index) + ' ';
    });
    // runAll answers a null session without calling describe, so the message for the analytics is
    // filled in here.
    if (!session)
        result.message = "Session pointer is NULL";
    if (result.failed())
        createDBAnalytics(type, "createDB", result);
    return result;
}

MoroStatus CKivoDBWrapper::createHashTbl(sql::Session* session, DbType type) {
    constexpr char kFailure[] = "CKivoDBWrapper::createHashTbl, Failed to create hash table";
    logTrace("CKivoDBWrapper::createHashTbl");
    if (!session) {
        MoroStatus result{kErrDBNoSession, 0, std::string(kFailure) + ", Session pointer is NULL"};
        logError("%s", result.message.c_str());
        createDBAnalytics(type, "createDB", result);
        return result;
    }

    // Stays false unless the lookup completes, so a lookup that returns with an error leads on to
    // the CREATE statement.
    bool isThere = false;
    sql::run("createHashTbl", session, [&](sql::Session& opened) { isThere = opened.hasTable("Tb_ExtHash"); });
    if (isThere)
        return {};
    auto result = runAll(session, ppCreateHashTableSQL, kFailure);
    if (!result.failed())
        logTrace("CKivoDBWrapper::createHashTbl, hash table created");
    return result;
}

MoroStatus CKivoDBWrapper::createHostEntryTable(sql::Session& session, DbType type) {
    constexpr std::array kStatements{kExtCfgEntry};
    auto result = runAll(&session, kStatements, "CKivoDBWrapper::createHostEntryTable, Failed to create the table");
    if (result.failed())
        createDBAnalytics(type, "createDB", result);
    return result;
}

KivoStatus CKivoDBWrapper::createCommonTable(sql::Session* session) {
    logTrace("CKivoDBWrapper::createCommonTable");
    return runAll(session, ppCreateCommonTablesSQL, "CreateCommonTable failed").status;
}

KivoStatus CKivoDBWrapper::createFailedExtensionTable() {
    return runAll(m_session, ppCreateFailedExtensionsSQL, "CreateFailedExtension failed").status;
}

// The list ends at the first null or empty entry: from {"A", nullptr, "B"} just A is run. If that
// is the first entry, a transaction without statements is committed and, given a working session,
// the result is success.
MoroStatus CKivoDBWrapper::executeSQL(std::span<const char* const> statements) {
    const auto end = std::ranges::find_if(statements, [](const char* text) { return !text || !*text; });
    return runAll(m_session, {statements.begin(), end}, "executeSQL failed");
}

KivoStatus CKivoDBWrapper::checkNonTarnTbl() {
    return readSystem("checkNonTarnTbl", [&](sql::Session& session) {
        return session.hasTable("Tb_NonTarnFileType") ? kSuccess : createNonTarnTable();
    });
}

KivoStatus CKivoDBWrapper::createNonTarnTable() {
    return sql::runInTransaction(sql::Step("createNonTarnTable").withSuffix("").withWording(sql::kSpacedWording),
                                 m_systemSession.get(),
                                 [](sql::Session& session) { session.execute(kNonTarnFileType); });
}

KivoStatus CKivoDBWrapper::fixHyloPluginVersionFormat(sql::Session* session) {
    const auto step = [](const char* name) { return sql::Step(name).withSmallError().withoutReturnData(); };

    // The rows are collected first and updated after the query has ended, so no UPDATE changes the
    // table while it is still being read.
    std::vector<sql::Values> changes;
    const auto status = sql::run(step("fixHyloPluginVersionFormat read"), session, [&](sql::Session& opened) {
        for (const auto& [extId, version] :
             opened.selectRows<int, std::string>("SELECT ExtID, ExtVersion from Tb_ExtBasicInfo WHERE ExtType=?",
                                                 {CUtility::getExtensionTypeString(ExtensionType::Hylo)})) {
            // Versions with fewer than two dots are taken: 7 and 7.1 are rewritten, 7.1.0 is left
            // alone. The pair follows the order of the placeholders in the UPDATE, version before
            // ID.
            if (std::ranges::count(version, '.') < 2)
                changes.push_back({CUtility::formatVersion(version), extId});
        }
    });
    if (status < 0)
        return status;
    // One transaction for each version, so that a refused one leaves those already padded.
    const auto update = step("fixHyloPluginVersionFormat update").withWording(sql::kTightWording);
    for (const auto& change : changes) {
        const auto updated = sql::runInTransaction(update, session, [&](sql::Session& opened) {
            opened.execute("UPDATE Tb_ExtBasicInfo SET ExtVersion=? WHERE ExtID=?", change);
        });
        if (updated < 0)
            return updated;
    }
    return kSuccess;
}

}  // namespace CORVANE_KIVO

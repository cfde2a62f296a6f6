/*
 * Prepares two database files, starts the database class on one of three roads, and lets a test
 * change or read the files through separate connections. The overloads without a type ask the
 * running class which database is current, so they follow the latest take(). Rows are joined to
 * one text each inside SQL.
 */
#include "support/DatabaseTest.h"

#include <Poco/Data/SQLite/Connector.h>
#include <Poco/StringTokenizer.h>

namespace support {

using namespace CORVANE_KIVO;

namespace {

DbType currentDatabase() {
    return dbTypeOf(database().isSystemSession());
}

std::vector<std::string> columnsOf(sql::Session& session, const std::string& table, const std::string& columns) {
    if (columns == "*")
        return session.selectColumn<std::string>("SELECT name FROM pragma_table_info(?)",
                                                 {table.substr(0, table.find(' '))});
    const Poco::StringTokenizer names(columns, ",");
    return {names.begin(), names.end()};
}

}  // namespace

// The fixture's own connections outlive a shutdown of the database class, so it holds a registration of its own.
DatabaseTest::DatabaseTest() {
    Poco::Data::SQLite::Connector::registerConnector();
    writeFile(pathOf(DbType::System));
    EXPECT_EQ(::chown(writeFile(pathOf(DbType::User)).c_str(), ann.uid, ann.gid), 0);
    take(Road::User);
    context().m_isNewSystemDB = false;
}

DatabaseTest::~DatabaseTest() {
    CKivoDBWrapper::terminate();
    Poco::Data::SQLite::Connector::unregisterConnector();
}

void DatabaseTest::take(Road road) {
    // A road may already be running: the constructor takes the user's, and RoadTest then takes its
    // own.
    CKivoDBWrapper::terminate();
    context().m_isRunningAsRoot = road == Road::Root;
    ASSERT_EQ(database().startup(pathOf(DbType::System), pathOf(DbType::User)).status, kSuccess);
    database().setExtensionDBSession(road != Road::User);
    // Binds this one connection only. On the helper's road a write through the class's own system
    // session therefore fails, while execute() below can still change the file through its own
    // connection.
    if (road != Road::Root)
        database().session(DbType::System)->execute("PRAGMA query_only = ON");
}

const std::string& DatabaseTest::pathOf(DbType type) {
    return type == DbType::System ? context().m_systemDBFilePath : context().m_userDBFilePath;
}

void DatabaseTest::execute(DbType type, const std::string& statement, const sql::Values& values) {
    sql::Session session(pathOf(type));
    // Spares the wait for the disk. Other processes see the change all the same; only a crash of
    // the system could lose it.
    session.execute("PRAGMA synchronous = OFF");
    session.execute(statement, values);
}

DatabaseTest::Rows DatabaseTest::rows(DbType type, const std::string& table, const std::string& columns) {
    sql::Session session(pathOf(type));
    std::string line;
    // For "ExtID, State" this builds ifnull(ExtID, 'NULL') || '|' || ifnull( State, 'NULL'), so
    // the values 1 and 7 give "1|7". Without ifnull a single NULL column would make the whole row
    // NULL, since || passes NULL on.
    for (const auto& column : columnsOf(session, table, columns))
        line += (line.empty() ? "ifnull(" : " || '|' || ifnull(") + column + ", 'NULL')";
    // The search is for capitals: a clause in small letters would get a second ORDER BY and fail.
    const bool isOrdered = table.find("ORDER BY") != std::string::npos;
    return session.selectColumn<std::string>("SELECT " + line + " FROM " + table +
                                             (isOrdered ? "" : " ORDER BY rowid"));
}

DatabaseTest::Rows DatabaseTest::allRows(DbType type) {
    Rows all;
    // The helper keeps a note of the batches that it has applied, which are no rows of the library's.
    for (const auto& table : rows(type, "sqlite_master WHERE type='table' AND name<>'Tb_AppliedBatch'", "name")) {
        for (const auto& row : rows(type, table))
            all.push_back(std::string(table).append(": ").append(row));
    }
    return all;
}

void DatabaseTest::execute(const std::string& statement, const sql::Values& values) {
    execute(currentDatabase(), statement, values);
}

DatabaseTest::Rows DatabaseTest::rows(const std::string& table, const std::string& columns) {
    return rows(currentDatabase(), table, columns);
}

DatabaseTest::Rows DatabaseTest::allRows() {
    return allRows(currentDatabase());
}

std::string nameOfRoad(const testing::TestParamInfo<Road>& info) {
    // Indexed by the value of Road, so the names must keep the order of its enumerators.
    constexpr const char* kNames[] = {"User", "Root", "Helper"};
    return kNames[toInt(info.param)];
}

}  // namespace support

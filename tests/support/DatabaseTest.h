#pragma once

#include <string>
#include <vector>

#include "database/KivoDBWrapper.h"
#include "database/Session.h"
#include "support/HelperTest.h"

// Runs every TEST_P of a suite that derives from support::RoadTest once on each road.
#define ON_EVERY_ROAD(Suite) ON_ROADS(Suite, support::Road::User, support::Road::Root, support::Road::Helper)

// The same for writers that always go to the system database.
#define ON_BOTH_SYSTEM_ROADS(Suite) ON_ROADS(Suite, support::Road::Root, support::Road::Helper)

#define ON_ROADS(Suite, ...) INSTANTIATE_TEST_SUITE_P(, Suite, testing::Values(__VA_ARGS__), support::nameOfRoad)

namespace support {

// Where a write to the current session goes.
enum class Road {
    User,    // to the user's database
    Root,    // to the system database, the only one open in a process that runs as root
    Helper,  // to the system database through the real helper; the process's own session of it refuses to write
};

// A text that SQL, JSON or a log's format would trip over.
inline constexpr char kAwkwardText[] = R"(it's "100%s" \ ? Größe 日本語 🙂)";

// Both databases, empty but for the schema, and the database class started on the user's road. Nobody is signed in.
class DatabaseTest : public HelperTest {
protected:
    using DbType = CORVANE_KIVO::DbType;
    using Rows = std::vector<std::string>;

    DatabaseTest();
    ~DatabaseTest() override;

    // Starts the database class anew for that road. What the files hold stays.
    static void take(Road road);

    static const std::string& pathOf(DbType type);

    // Changes a file through a connection of its own, as another process would, and so not inside a transaction of
    // the database class. Several statements may be joined by ";". A failure throws.
    static void execute(DbType type, const std::string& statement, const CORVANE_KIVO::sql::Values& values = {});

    // What a file holds, as another process would find it: one text for each row, such as "1|7|Enabled", in the order
    // of the row ids unless `table` goes on with an ORDER BY. `columns` is "*" or a list such as "ExtID, State".
    static Rows rows(DbType type, const std::string& table, const std::string& columns = "*");

    // Every row of every table of the library's, each after its table's name: "Tb_ExtStatus: 1|-1|1".
    static Rows allRows(DbType type);

    // The two above and execute() on the current database.
    static void execute(const std::string& statement, const CORVANE_KIVO::sql::Values& values = {});
    static Rows rows(const std::string& table, const std::string& columns = "*");
    static Rows allRows();
};

// One test body for several roads: see ON_EVERY_ROAD.
class RoadTest : public DatabaseTest, public testing::WithParamInterface<Road> {
protected:
    RoadTest() { take(road()); }

    static Road road() { return GetParam(); }

    // What a write that SQLite refuses answers on this road.
    static CORVANE_KIVO::KivoStatus refusal() {
        return road() == Road::Helper ? CORVANE_KIVO::kErrHelperDBWriteFailed : CORVANE_KIVO::kErrDBException;
    }
};

std::string nameOfRoad(const testing::TestParamInfo<Road>& info);

}  // namespace support

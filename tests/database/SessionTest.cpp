#include <chrono>
#include <optional>
#include <thread>

#include <Poco/Data/DataException.h>
#include <Poco/Data/SQLite/Connector.h>
#include <Poco/Data/SQLite/SQLiteException.h>

#include "database/Session.h"
#include "support/DatabaseTest.h"

namespace {

using namespace CORVANE_KIVO;
using Poco::Data::SQLite::SQLiteException;
using testing::ElementsAre;
using testing::IsEmpty;

class SessionTest : public support::RootTest {
protected:
    SessionTest() {
        Poco::Data::SQLite::Connector::registerConnector();
        session.emplace(path);
        session->execute("CREATE TABLE Items (Id INTEGER PRIMARY KEY, Name TEXT)");
    }

    ~SessionTest() override {
        session.reset();
        Poco::Data::SQLite::Connector::unregisterConnector();
    }

    void add(int id) { session->execute("INSERT INTO Items VALUES (?,?)", {id, "item"}); }

    // What another process would find in the file.
    std::vector<int> stored() const { return sql::Session(path).selectColumn<int>("SELECT Id FROM Items"); }

    const std::string path = support::writeFile(at("/items.db"));
    std::optional<sql::Session> session;
};

TEST_F(SessionTest, ValuesComeBackAsTheyWereBound) {
    const std::vector<std::string> texts{"", support::kAwkwardText, "'); DROP TABLE Items; --", "007", "\xff"};
    std::vector<sql::Values> rows;
    rows.reserve(texts.size());
    for (const auto& text : texts)
        rows.push_back({rows.size(), text});
    session->executeForEach("INSERT INTO Items VALUES (?,?)", rows);
    session->executeForEach("DELETE FROM Items", {});
    EXPECT_EQ(session->selectColumn<std::string>("SELECT Name FROM Items"), texts);
    EXPECT_EQ(session->count("SELECT COUNT(*) FROM Items WHERE Name=?", {""}), 1);

    constexpr std::int64_t kLarge = -5'000'000'000;
    EXPECT_THAT((session->selectRows<std::int64_t, bool, DbType, std::string, int, int, std::string>(
                    "SELECT ?,?,?,?,?,NULL,NULL", {kLarge, true, DbType::System, 12, "34"})),
                ElementsAre(std::tuple(kLarge, true, DbType::System, "12", 34, 0, "")));
}

TEST_F(SessionTest, ASingleResultTakesOneRowAtMost) {
    std::string name = "as it was";
    EXPECT_FALSE(session->selectOne("SELECT Name FROM Items", {}, name));
    EXPECT_EQ(name, "as it was");
    add(1);
    EXPECT_TRUE(session->selectOne("SELECT Name FROM Items", {}, name));
    EXPECT_EQ(name, "item");
    add(2);
    EXPECT_THROW(session->selectOne("SELECT Name FROM Items", {}, name), Poco::Data::ExtractException);

    // The query that was broken off holds no lock.
    sql::Session(path).execute("DELETE FROM Items");
    EXPECT_EQ(session->count("SELECT COUNT(*) FROM Items"), 0);
}

TEST_F(SessionTest, NoFailureGoesUnreported) {
    EXPECT_THROW(session->execute("DELETE FROM Missing"), SQLiteException);
    EXPECT_THROW(session->execute("INSERT INTO Items VALUES (?,?)", {1}), Poco::Exception);
    EXPECT_THROW(session->execute("INSERT INTO Items VALUES (?,?)", {1, "one", "too many"}), Poco::Exception);
    EXPECT_THAT(stored(), IsEmpty());

    EXPECT_THROW(session->executeForEach("INSERT INTO Items VALUES (?,'')", {{1}, {1}, {2}}), SQLiteException);
    EXPECT_THROW(session->executeForEach("INSERT INTO Items VALUES (?,'')", {{3}, {3}}), SQLiteException);
    EXPECT_THAT(stored(), ElementsAre(1, 3));
}

TEST_F(SessionTest, ARunThatChangesNothingDoesNotEndTheLoop) {
    add(1), add(2), add(3);
    session->executeForEach("DELETE FROM Items WHERE Id=?", {{9}, {1}, {8}, {3}});
    EXPECT_THAT(stored(), ElementsAre(2));
}

TEST_F(SessionTest, WhatFollowsSQLitesOwnRollbackIsNotStoredAlone) {
    session->begin();
    add(1);
    session->begin();
    EXPECT_THROW(session->execute("INSERT OR ROLLBACK INTO Items VALUES (1,'')"), SQLiteException);
    EXPECT_THROW(add(2), SQLiteException);
    session->rollback();
    EXPECT_THROW(add(3), SQLiteException);
    EXPECT_THROW(session->commit(), SQLiteException);
    EXPECT_EQ(session->transactionDepth(), 0);

    add(4);
    EXPECT_THAT(stored(), ElementsAre(4));
}

TEST_F(SessionTest, AStatementWaitsForAnotherConnectionsLock) {
    sql::Session other(path);
    other.execute("BEGIN EXCLUSIVE");
    const std::jthread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other.execute("COMMIT");
    });
    add(1);
    EXPECT_THAT(stored(), ElementsAre(1));
}

}  // namespace

#include <stdexcept>

#include "database/Frame.h"
#include "database/Scopes.h"
#include "foundation/ReturnData.h"
#include "support/CapturedLog.h"
#include "support/DatabaseTest.h"

namespace {

using namespace CORVANE_KIVO;
using support::Road;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

class TransactionsTest : public support::RoadTest {
protected:
    static KivoStatus add(const std::string& name) {
        int userId = 0;
        return database().LaunchTezuForSystemDB() ? database().addUserUsingElevation(name, "guid")
                                                  : database().addUser(name, userId, "guid");
    }

    static void refuseTheName(const std::string& name, const std::string& how = "ABORT") {
        execute("CREATE TRIGGER Refuse BEFORE INSERT ON Tb_UserInfo WHEN new.UserName='" + name +
                "' BEGIN SELECT RAISE(" + how + ", 'refused'); END");
    }

    static Rows stored() { return rows("Tb_UserInfo", "UserName"); }
    static sql::Session* current() { return database().session(dbTypeOf(database().isSystemSession())); }
};
ON_EVERY_ROAD(TransactionsTest);

using DirectTransactionsTest = TransactionsTest;
ON_ROADS(DirectTransactionsTest, Road::User, Road::Root);

using BatchTest = TransactionsTest;
ON_ROADS(BatchTest, Road::Helper);

TEST_P(TransactionsTest, WritesAreStoredTogetherAtTheEnd) {
    ASSERT_EQ(database().beginTransaction(), kSuccess);
    EXPECT_EQ(add("first"), kSuccess);
    EXPECT_EQ(add(support::kAwkwardText), kSuccess);
    EXPECT_THAT(stored(), IsEmpty());
    EXPECT_EQ(database().endTransaction(), kSuccess);
    EXPECT_THAT(stored(), ElementsAre("first", support::kAwkwardText));
    EXPECT_THAT(allRows(dbTypeOf(road() == Road::User)), IsEmpty());
}

TEST_P(TransactionsTest, ARollbackLeavesNothingThenOrLater) {
    database().beginTransaction();
    add("dropped");
    database().rollbackTransaction();
    EXPECT_EQ(launcher.launchCount(), 0);

    EXPECT_EQ(add("alone"), kSuccess);
    EXPECT_THAT(stored(), ElementsAre("alone"));
    database().beginTransaction();
    add("next");
    EXPECT_EQ(database().endTransaction(), kSuccess);

    database().beginTransaction();
    add("open at the tear-down");
    take(road());
    add("after the restart");
    EXPECT_THAT(stored(), ElementsAre("alone", "next", "after the restart"));
}

TEST_P(TransactionsTest, AScopeEndsItsOwnTransactionWhicheverSessionIsCurrent) {
    const bool isSystem = database().isSystemSession();
    for (const std::string name : {"dropped", "committed"}) {
        const ScopedSession callersSession;
        ScopedTransaction transaction;
        add(name);
        database().setExtensionDBSession(!isSystem);
        if (name == "committed") {
            EXPECT_EQ(transaction.commit(), kSuccess);
            EXPECT_NE(database().isSystemSession(), isSystem);
        }
    }
    EXPECT_EQ(database().isSystemSession(), isSystem);
    add("later");
    EXPECT_THAT(stored(), ElementsAre("committed", "later"));
}

TEST_P(TransactionsTest, WithoutASessionNothingBegins) {
    database().shutdown();
    ScopedTransaction transaction;
    EXPECT_EQ(transaction.status(), kErrDBNoSession);
    EXPECT_EQ(transaction.commit(), kErrDBNoSession);
    EXPECT_EQ(database().endTransaction(), kErrDBNoSession);
    database().rollbackTransaction();
}

TEST_P(DirectTransactionsTest, AnInnerRollbackUndoesOnlyTheInnerWork) {
    const support::CapturedLog log;
    database().beginTransaction();
    add("outer");
    database().beginTransaction();
    add("middle, undone");
    database().beginTransaction();
    add("inner, undone with the middle");
    EXPECT_EQ(database().endTransaction(), kSuccess);
    database().rollbackTransaction();
    database().beginTransaction();
    add("inner");
    EXPECT_EQ(database().endTransaction(), kSuccess);
    EXPECT_THAT(stored(), IsEmpty());

    EXPECT_EQ(database().endTransaction(), kSuccess);
    EXPECT_THAT(stored(), ElementsAre("outer", "inner"));
    EXPECT_THAT(log.lines(), Contains(HasSubstr("beginTransaction, isSystem")).Times(1));
}

TEST_P(DirectTransactionsTest, AnEndWithoutABeginIsOnlyLogged) {
    const support::CapturedLog log;
    EXPECT_EQ(database().endTransaction(), kSuccess);
    database().rollbackTransaction();
    EXPECT_THAT(log.lines(), Contains(HasSubstr("invalid m_transactionRefCnt 0!")).Times(2));

    database().beginTransaction();
    add("dropped");
    database().rollbackTransaction();
    EXPECT_THAT(stored(), IsEmpty());
}

TEST_P(DirectTransactionsTest, AFailedWriterLeavesTheCallersTransactionToTheCaller) {
    refuseTheName("refused");
    database().beginTransaction();
    add("before");
    EXPECT_EQ(add("refused"), kErrDBException);
    add("after");
    EXPECT_EQ(database().endTransaction(), kSuccess);
    EXPECT_THAT(stored(), ElementsAre("before", "after"));
}

TEST_P(DirectTransactionsTest, AFailedCommitRollsBackAndEndsTheTransaction) {
    // A foreign key that is deferred lets the statement pass and fails the commit.
    current()->execute("PRAGMA foreign_keys = ON");
    database().beginTransaction();
    add("lost");
    current()->execute("PRAGMA defer_foreign_keys = ON; INSERT INTO Tb_ExtStatus VALUES(7,1,1)");
    EXPECT_EQ(database().endTransaction(), kErrDBException);

    EXPECT_EQ(add("alone"), kSuccess);
    EXPECT_THAT(allRows(), ElementsAre("Tb_UserInfo: 1|alone|guid"));
}

TEST_P(DirectTransactionsTest, ATransactionThatSQLiteGaveUpIsNoSuccess) {
    refuseTheName("fatal", "ROLLBACK");
    database().beginTransaction();
    add("before");
    EXPECT_EQ(add("fatal"), kErrDBException);
    EXPECT_EQ(add("after"), kErrDBException);
    EXPECT_EQ(database().endTransaction(), kErrDBException);

    EXPECT_EQ(add("fatal"), kErrDBException);
    EXPECT_EQ(add("alone"), kSuccess);
    EXPECT_THAT(stored(), ElementsAre("alone"));
}

TEST_P(DirectTransactionsTest, TheFixedSessionVariantsKeepToTheirDatabase) {
    const bool isSystem = road() == Road::Root;
    for (const std::string name : {"dropped", "committed"}) {
        database().setExtensionDBSession(!isSystem);
        EXPECT_EQ(isSystem ? database().beginTransactionOnSystemDB() : database().beginTransactionOnUserDB(), kSuccess);
        {
            const ScopedSession session(isSystem);
            add(name);
        }
        if (name == "committed")
            EXPECT_EQ(isSystem ? database().endTransactionOnSystemDB() : database().endTransactionOnUserDB(), kSuccess);
        else
            isSystem ? database().rollbackTransactionOnSystemDB() : database().rollbackTransactionOnUserDB();
    }
    EXPECT_THAT(rows(dbTypeOf(isSystem), "Tb_UserInfo", "UserName"), ElementsAre("committed"));
}

TEST_P(DirectTransactionsTest, EveryKindOfFailureUndoesAnOwnTransactionAndIsReportedInItsWay) {
    const struct {
        std::function<KivoStatus(sql::Session&)> failure;
        KivoStatus status;
        std::string logLine;
        testing::Matcher<std::string> returnData;
    } cases[] = {
        {[](sql::Session& session) { return session.count("SELECT * FROM '100%s'"); }, kErrDBException,
         R"([ERROR] "save failed" SQLiteException :)", HasSubstr("no such table: 100%s")},
        {[](sql::Session& session) { return session.count("SELECT 1 UNION SELECT 2"); }, kErrDBException,
         R"([ERROR] "save failed": Poco::Exception )", HasSubstr("value already extracted")},
        {[](sql::Session&) -> KivoStatus { throw std::length_error("other"); }, kErrDBException,
         R"([ERROR] "save failed": Generic Exception, Last Error : )", "(none)"},
        {[](sql::Session&) { return kErrDBNotFound; }, kErrDBNotFound, "", "(none)"},
    };
    const support::CapturedLog log;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.logLine);
        clearReturnDataList();
        const auto status = sql::runInTransaction("save", current(), [&](sql::Session& session) {
            add("undone");
            return test.failure(session);
        });
        EXPECT_EQ(status, test.status);
        EXPECT_THAT(log.lines(), Contains(StartsWith(test.logLine)));
        EXPECT_THAT(returnData(kReturnDatabaseError), test.returnData);
    }
    add("alone");
    EXPECT_THAT(stored(), ElementsAre("alone"));
}

TEST_P(BatchTest, TheFirstEndSendsAndAnEmptyBatchNeedsNoHelper) {
    database().beginTransaction();
    EXPECT_EQ(database().endTransaction(), kSuccess);
    EXPECT_EQ(launcher.launchCount(), 0);

    database().beginTransaction();
    add("outer");
    database().beginTransaction();
    add("inner");
    EXPECT_EQ(database().endTransaction(), kSuccess);
    add("at once");
    EXPECT_THAT(stored(), ElementsAre("outer", "inner", "at once"));
    EXPECT_EQ(database().endTransaction(), kSuccess);
}

TEST_P(BatchTest, ABatchThatFailedIsNeitherStoredInPartNorSentAgain) {
    launcher.answerWith(kErrElevationDeclined);
    database().beginTransaction();
    add("declined");
    EXPECT_EQ(database().endTransaction(), kErrElevationDeclined);

    launcher.answerWith(std::nullopt);
    refuseTheName("refused");
    database().beginTransaction();
    add("before");
    add("refused");
    EXPECT_EQ(database().endTransaction(), kErrHelperDBWriteFailed);

    EXPECT_EQ(add("alone"), kSuccess);
    EXPECT_THAT(stored(), ElementsAre("alone"));
}

TEST_P(BatchTest, AnOrdinaryUserWritesThroughTheHelperToAFileThatOnlyRootMayWrite) {
    SKIP_UNLESS_ROOT();
    CKivoDBWrapper::terminate();
    support::runAs(ann, [] {
        ASSERT_EQ(database().startup(pathOf(DbType::System), pathOf(DbType::User)).status, kSuccess);
        database().setExtensionDBSession(true);
        int userId = 0;
        EXPECT_EQ(database().addUser("ann", userId, "guid"), kSuccess);
        EXPECT_EQ(userId, 1);
        EXPECT_EQ(database().setSystemProdStateCounter(true), kErrDBException);
    });
    EXPECT_THAT(allRows(DbType::System), ElementsAre("Tb_UserInfo: 1|ann|guid"));
}

}  // namespace

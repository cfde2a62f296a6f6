/*
 * Writes records to the system database through the helper and reads the file back with SQLite
 * directly, so that the checks do not depend on the code under test. Records go into a batch
 * between openBatch and closeBatch, reach the file only at the closing, and are applied together
 * or not at all; outside a batch a write is applied at once. Large batches go to the helper in
 * parts, which must not change any of this. The batch object is a singleton shared by the tests,
 * so each has to leave it closed. Some tests pass hand-written JSON to see what the helper itself
 * refuses.
 */
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include <sqlite3.h>

#include "foundation/LibraryContext.h"
#include "platform/Accounts.h"
#include "privileged/records/ElevateDBWrapper.h"
#include "privileged/records/ExtensionRecords.h"
#include "privileged/records/SystemRecords.h"
#include "support/ChildProcesses.h"
#include "support/HelperTest.h"

namespace {

using namespace CORVANE_KIVO;

// The keys matter to the tests: a second insertion of the same ExtID and FileID breaks the primary
// key, which is how many of them make a batch fail. FileID as INTEGER PRIMARY KEY is the row id,
// which SQLite assigns when an insertion leaves it out.
constexpr const char* kTables = R"(
    CREATE TABLE Tb_ConfigParam(ParamName TEXT PRIMARY KEY, ParamValue TEXT);
    CREATE TABLE Tb_ExtStatus(ExtID, UserID, Enabled, PRIMARY KEY(ExtID, UserID));
    CREATE TABLE Tb_ExtFileMap(ExtID, FileID, PRIMARY KEY(ExtID, FileID));
    CREATE TABLE Tb_FilePath(FileID INTEGER PRIMARY KEY NOT NULL, FileSrc, FilePath, FileType, IsFolder, IsShared,
        IsSysFile, IsResFile, IsZentuSpecific, AddToTrustFile);
    CREATE TABLE Tb_ProductInfo(ProdID INTEGER PRIMARY KEY, ProdName, DisplayName, FamilyName, ProdVersion,
        Specifier UNIQUE, AppPath, LocaleInfo, SuiteID, HyloPluginInstallFolder, IsUWP, ProdState, HyloPluginDataFolder))";

// Runs SQL on a file, and gives the first column of its rows, each followed by ";".
std::string query(const std::string& path, const std::string& sql) {
    std::string rows;
    // The lambda captures nothing, so that it converts to the C callback of SQLite; the string
    // comes in through the void pointer. The first column must not be NULL, and a result other
    // than 0 would stop the query.
    const auto collect = [](void* target, int, char** values, char**) {
        static_cast<std::string*>(target)->append(values[0]).push_back(';');
        return 0;
    };
    sqlite3* connection = nullptr;
    // Opening creates a missing file, which the tests of placed items use to make their record.
    sqlite3_open(path.c_str(), &connection);
    // The message belongs to the connection, so it is read before the connection is closed.
    EXPECT_EQ(sqlite3_exec(connection, sql.c_str(), collect, &rows, nullptr), SQLITE_OK) << sqlite3_errmsg(connection);
    sqlite3_close(connection);
    return rows;
}

class SystemDatabaseWritesTest : public support::HelperTest {
protected:
    // The file starts empty, which SQLite accepts as a new database. The context must point to it
    // before a test writes, because the helper takes only the path of the system database.
    SystemDatabaseWritesTest() {
        context().m_systemDBFilePath = support::writeFile(database);
        query(database, kTables);
    }

    std::string select(const std::string& rest) const { return query(database, "SELECT " + rest); }
    // The sorting makes the text independent of the order of insertion, as in "a=1;b=2;".
    std::string parameters() const { return select("ParamName || '=' || ParamValue FROM Tb_ConfigParam ORDER BY 1"); }
    // Writes one record: at once if no batch is open, otherwise with the rest of the batch.
    KivoStatus set(const char* name, const char* value) { return batch.write({CConfigParam::insertion(name, value)}); }

    const std::string database = at("/Library/Application Support/Corvane/MORO/Configuration/DB/MoroSys.db");
    CKivoElevateDBWrapper& batch = CKivoElevateDBWrapper::getInstance();
};

TEST_F(SystemDatabaseWritesTest, TheFirstClosingSendsANestedBatchInOrder) {
    batch.openBatch();
    EXPECT_EQ(set("a", "1"), kSuccess);
    batch.openBatch();
    // The second value for "b" must win, which shows that the order is kept. Its quotes, percent
    // sign, accented letter and line break check the escaping on the way through JSON and SQL.
    EXPECT_EQ(batch.write({CConfigParam::insertion("b", "old"), CConfigParam::insertion("b", "'\"%é\n")}), kSuccess);
    EXPECT_EQ(parameters(), "");
    // This single closing sends the records of both levels, although openBatch was called twice.
    EXPECT_EQ(batch.closeBatch(), kSuccess);
    EXPECT_EQ(parameters(), "a=1;b='\"%é\n;");

    // The batch has gone with the first closing, so this write is applied at once and not held for
    // the second.
    EXPECT_EQ(set("b", "2"), kSuccess);
    EXPECT_EQ(parameters(), "a=1;b=2;");
    // The outer closing finds nothing left to send and still succeeds, so nested callers can each
    // close what they opened.
    EXPECT_EQ(batch.closeBatch(), kSuccess);
}

TEST_F(SystemDatabaseWritesTest, ADroppedOrFailedBatchLeavesNothingBehind) {
    // Three ways to end a batch without storing it: drop it, terminate the wrapper, or close it
    // with a record that the database refuses.
    const std::function<void()> endings[] = {
        [&] { batch.dropBatch(); },
        CKivoElevateDBWrapper::terminate,
        [&] {
            // The same pair twice breaks the primary key of Tb_ExtFileMap, and takes the valid
            // record "lost" down with it.
            batch.write({CExtFileMap::insertion(1, 1), CExtFileMap::insertion(1, 1)});
            EXPECT_EQ(batch.closeBatch(), kErrHelperDBWriteFailed);
        },
    };
    for (const auto& end : endings) {
        batch.openBatch();
        set("lost", "1");
        end();
        EXPECT_FALSE(batch.isTransaction());

        // A second batch follows because a record left over from the first would go out with it
        // and show up as "lost=1;".
        batch.openBatch();
        set("kept", "1");
        EXPECT_EQ(batch.closeBatch(), kSuccess);
        EXPECT_EQ(parameters(), "kept=1;");
    }
}

TEST_F(SystemDatabaseWritesTest, OnlyRecordsNeedTheHelper) {
    // Without the callback the client cannot get a helper, as the last line of the test shows. The
    // successes before it therefore mean that an empty write or batch is not sent at all.
    client().setCallBack(nullptr);
    EXPECT_EQ(batch.write({}), kSuccess);
    batch.openBatch();
    EXPECT_EQ(batch.write({}), kSuccess);
    EXPECT_EQ(batch.closeBatch(), kSuccess);
    EXPECT_EQ(set("a", "1"), kErrHelperUnavailable);
}

TEST_F(SystemDatabaseWritesTest, TheHelperKnowsTheSpecialValues) {
    const auto product = [](int id, const char* specifier) {
        return CProductInfo::row({.m_id = id, .m_specifier = specifier}, QUERY_TYPE::Insert);
    };
    // Product 0 may be inserted twice, while the line after this batch shows that a second
    // insertion of product 1 fails. Deleting product 9, which does not exist, is no error.
    EXPECT_EQ(
        batch.write({product(0, "V"), product(0, "V"), product(1, "A"), product(2, "B"),
                     CProductInfo::stateChange(1, "Removed"), CProductInfo::deletion(2), CProductInfo::deletion(9)}),
        kSuccess);
    EXPECT_EQ(batch.write({product(1, "A")}), kErrHelperDBWriteFailed);
    EXPECT_EQ(select("ProdID || ProdState FROM Tb_ProductInfo"), "0Installed;1Removed;");

    query(database, "INSERT INTO Tb_ExtStatus VALUES (1,-1,1), (1,5,1), (2,-1,1), (2,5,1);"
                    "INSERT INTO Tb_ExtFileMap VALUES (1,1), (1,2), (2,1), (2,2), (3,1), (3,2)");
    // For extension 1 only the row of user -1 goes, so "1,5" stays; kAnyUser takes both rows of
    // extension 2. In the file map, a deletion with both ids open removes nothing, or no row would
    // be left. The next takes file 1 from all three extensions, and the last takes the remaining
    // row of extension 2, which leaves "1,2" and "3,2".
    EXPECT_EQ(batch.write({CExtStatus::deletion(1, kAllUsersId), CExtStatus::deletion(2, CExtStatus::kAnyUser),
                           CExtFileMap::deletion(kAnyId, kAnyId), CExtFileMap::deletion(kAnyId, 1),
                           CExtFileMap::deletion(2, kAnyId)}),
              kSuccess);
    EXPECT_EQ(select("ExtID || ',' || UserID FROM Tb_ExtStatus"), "1,5;");
    EXPECT_EQ(select("ExtID || ',' || FileID FROM Tb_ExtFileMap"), "1,2;3,2;");
}

TEST_F(SystemDatabaseWritesTest, ALargeBatchGetsThePredictedFileIds) {
    constexpr int kFirstId = 41;
    constexpr int kFiles = 20000;
    batch.openBatch();
    // A row with the fixed id 40 comes first, so SQLite gives 41 to the next file that is inserted
    // without an id.
    batch.write({CFilePath::insertion({}, kFirstId - 1)});
    // Each file carries its predicted id as its path, and the file map already refers to that id
    // before the database has assigned it.
    for (int id = kFirstId; id < kFirstId + kFiles; ++id)
        batch.write({CFilePath::insertion({.m_destination = std::to_string(id)}), CExtFileMap::insertion(1, id)});
    EXPECT_EQ(batch.closeBatch(), kSuccess);
    // Adding 0 turns the text of FilePath into a number, so the join counts just the rows whose
    // assigned id is the predicted one.
    EXPECT_EQ(select("COUNT(*) FROM Tb_ExtFileMap JOIN Tb_FilePath USING (FileID) WHERE FilePath + 0 = FileID"),
              std::to_string(kFiles) + ";");
}

// A batch of a few MiB goes in parts, all of which one transaction of the helper applies: a part that fails, a drop and
// the end of the client leave none of it, and a helper that takes no parts gets it whole.
TEST_F(SystemDatabaseWritesTest, ABatchInPartsIsAppliedWholeOrNotAtAll) {
    constexpr int kFiles = 3000;
    // 3000 paths of a little over 1000 characters make about 3 MB, enough for several parts. The
    // loop stops at the first error and hands it on.
    const auto writeLarge = [&] {
        KivoStatus status = kSuccess;
        for (int id = 1; id <= kFiles && status == kSuccess; ++id)
            status =
                batch.write({CFilePath::insertion({.m_destination = std::string(1000, 'x') + std::to_string(id)}, id)});
        return status;
    };
    // The write itself succeeds while a batch is open, since the duplicate is noticed only when
    // the helper applies the records.
    const auto refused = [&] { return batch.write({CExtFileMap::insertion(1, 1), CExtFileMap::insertion(1, 1)}); };
    // Throws only after the 3000 records are added, when parts have already gone to the helper and
    // have to be undone there.
    const auto failingWriter = [&] {
        return batch.writeEach([&](const RecordSink& add) {
            for (int id = 1; id <= kFiles; ++id)
                add(CFilePath::insertion({.m_destination = std::string(1000, 'x') + std::to_string(id)}, id));
            throw std::runtime_error("the rows cannot be read");
        });
    };
    const auto stored = [&] { return select("COUNT(*) FROM Tb_FilePath"); };
    // A small write first, so that a helper is already running when the large batch opens.
    ASSERT_EQ(set("first", "1"), kSuccess);

    batch.openBatch();
    ASSERT_EQ(writeLarge(), kSuccess);
    // The query runs on a connection of its own and sees only what is committed, so parts already
    // sent must not show up yet.
    EXPECT_EQ(stored(), "0;");
    EXPECT_EQ(batch.closeBatch(), kSuccess);
    EXPECT_EQ(stored(), std::to_string(kFiles) + ";");
    // The cases below all expect an empty table afterwards.
    query(database, "DELETE FROM Tb_FilePath");

    const struct {
        const char* name;
        std::function<void()> run;
    } failures[] = {
        // The batch then goes whole, which the helper refuses too.
        {"refused in the first part",
         [&] {
             EXPECT_EQ(refused(), kSuccess);
             EXPECT_EQ(writeLarge(), kSuccess);
             EXPECT_EQ(set("later", "1"), kSuccess);
             EXPECT_EQ(batch.closeBatch(), kErrHelperDBWriteFailed);
         }},
        {"refused in the last part",
         [&] {
             EXPECT_EQ(writeLarge(), kSuccess);
             // Here the good parts have been taken before the bad record comes, so the helper has
             // to roll back work that it already did.
             EXPECT_EQ(refused(), kSuccess);
             EXPECT_EQ(batch.closeBatch(), kErrHelperDBWriteFailed);
         }},
        {"dropped after parts went",
         [&] {
             EXPECT_EQ(writeLarge(), kSuccess);
             batch.dropBatch();
         }},
        {"ended after parts went",
         [&] {
             EXPECT_EQ(writeLarge(), kSuccess);
             CKivoElevateDBWrapper::terminate();
         }},
        // Nothing of the batch may stay open in the helper, where it would lock out every other writer.
        {"the writer fails after parts went, then the batch is closed",
         [&] {
             EXPECT_THROW(failingWriter(), std::runtime_error);
             // The caller may have caught the exception and close the batch as usual. That must
             // report a failure and not commit the rows that came before it.
             EXPECT_EQ(batch.closeBatch(), kErrHelperDBWriteFailed);
         }},
        {"the writer fails after parts went, then the batch is dropped",
         [&] {
             EXPECT_THROW(failingWriter(), std::runtime_error);
             batch.dropBatch();
         }},
        {"the helper quits after parts went",
         [&] {
             EXPECT_EQ(writeLarge(), kSuccess);
             // The helper goes away with the transaction still open, so its parts must vanish with
             // it.
             client().quitServer();
             batch.dropBatch();
         }},
    };
    for (const auto& [name, run] : failures) {
        SCOPED_TRACE(name);
        batch.openBatch();
        run();
        EXPECT_FALSE(batch.isTransaction());
        EXPECT_EQ(stored(), "0;");
        // This write would fail if the helper still held the transaction of the failed batch, as
        // SQLite lets only one writer in at a time. It also shows that the wrapper can be used
        // again.
        EXPECT_EQ(set("after", name), kSuccess);
    }

    describe("helper-own-calls", "no");
    // The running helper is ended so that the next batch meets one started under the new setting,
    // which takes no parts.
    client().quitServer();
    batch.openBatch();
    EXPECT_EQ(refused(), kSuccess);
    EXPECT_EQ(writeLarge(), kSuccess);
    EXPECT_EQ(batch.closeBatch(), kErrHelperDBWriteFailed);
    batch.openBatch();
    EXPECT_EQ(writeLarge(), kSuccess);
    EXPECT_EQ(batch.closeBatch(), kSuccess);
    EXPECT_EQ(stored(), std::to_string(kFiles) + ";");
}

// One writer's many records go in parts as well, so that they are never held as one text: the helper counts its
// requests by call in its log when it ends.
TEST_F(SystemDatabaseWritesTest, OneWriteOfManyRecordsGoesInParts) {
    constexpr int kFiles = 3000;
    WriteRecords records;
    for (int id = 1; id <= kFiles; ++id)
        records.push_back(CFilePath::insertion({.m_destination = std::string(1000, 'x') + std::to_string(id)}, id));
    ASSERT_EQ(set("first", "1"), kSuccess);
    batch.openBatch();
    ASSERT_EQ(batch.write(records), kSuccess);
    // Parts have gone out by now, but nothing is visible before the closing.
    EXPECT_EQ(select("COUNT(*) FROM Tb_FilePath"), "0;");
    ASSERT_EQ(batch.closeBatch(), kSuccess);
    EXPECT_EQ(select("COUNT(*) FROM Tb_FilePath"), std::to_string(kFiles) + ";");

    // The helper writes its counts when it ends, so it has to quit before the log is read.
    client().quitServer();
    std::string log;
    // The helper ends in its own time, so the log is read up to 100 times, 50 ms apart, which
    // gives it about five seconds.
    for (int tries = 0; tries < 100 && log.find("served") == std::string::npos; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        log = support::contentOf(at("/var/log/CorvaneExtensionsService.log"));
    }
    std::smatch parts;
    ASSERT_TRUE(std::regex_search(log, parts, std::regex("WriteToDBPart ([0-9]+)"))) << log;
    // A count above four shows that the 3 MB were split, and not sent as one text inside a single
    // part.
    EXPECT_GT(std::stoi(parts[1]), 4) << log;
}

// A helper that names the call of parts and then refuses it, as a go-between that passes on only the product's calls
// would, gets the batch whole, and no part again.
TEST_F(SystemDatabaseWritesTest, AHelperThatNamesPartsButRefusesThemGetsTheBatchWhole) {
    constexpr int kFiles = 3000;
    // The ids start at first, so that the two batches use 1 to 3000 and 3001 to 6000 and do not
    // collide.
    const auto writeLarge = [&](int first) {
        WriteRecords records;
        for (int id = first; id < first + kFiles; ++id)
            records.push_back(CFilePath::insertion({.m_destination = std::string(1000, 'x') + std::to_string(id)}, id));
        return batch.write(records);
    };
    ASSERT_EQ(set("first", "1"), kSuccess);
    // The helper is limited only after the write above has reached it, so the client still expects
    // it to take parts.
    serve(support::HelperCalls::Products);
    for (const int first : {1, 1 + kFiles}) {
        batch.openBatch();
        ASSERT_EQ(writeLarge(first), kSuccess);
        ASSERT_EQ(batch.closeBatch(), kSuccess);
    }
    EXPECT_EQ(select("COUNT(*) FROM Tb_FilePath"), std::to_string(2 * kFiles) + ";");
    const auto log = support::contentOf(at("/var/log/CorvaneExtensionsService.log"));
    const auto refusal = log.find("WriteToDBPart failed: no such call");
    EXPECT_NE(refusal, std::string::npos) << log;
    // The second batch must not have tried the call again, so the log holds one refusal for the
    // two batches.
    EXPECT_EQ(log.find("WriteToDBPart failed", refusal + 1), std::string::npos) << log;
}

TEST_F(SystemDatabaseWritesTest, ABatchThatTheHelperCommittedBeforeItEndedIsNotAppliedAgain) {
    describe("helper-exits-after-commit", "yes");
    batch.openBatch();
    batch.write({CExtFileMap::insertion(1, 1), CExtFileMap::insertion(1, 2)});
    EXPECT_EQ(batch.closeBatch(), kSuccess);
    // The second launch shows that the client lost the first helper and asked another. Had that
    // one applied the batch again, the primary key would have been broken and the closing would
    // have failed.
    EXPECT_EQ(launcher.launchCount(), 2);
    EXPECT_EQ(select("ExtID || ',' || FileID FROM Tb_ExtFileMap"), "1,1;1,2;");

    // Another batch of the same records is a batch of its own, and so is one from a client that sends no id.
    EXPECT_EQ(batch.write({CExtFileMap::insertion(1, 1)}), kErrHelperDBWriteFailed);
    describe("helper-exits-after-commit", "no");
    const auto row = R"([{"data":{"ParamName":"a","ParamValue":"1"},"database":"Extension","table":10,"type":0}])";
    // This text is sent as it stands, with the path and the records but no id, and must still be
    // applied.
    EXPECT_EQ(client().writeToSystemDB(R"({"ExtensionDBPath":")" + database + R"(","Query":)" + row + "}"), kSuccess);
    EXPECT_EQ(parameters(), "a=1;");
}

// What the helper placed for an account lets that account's calls ask it to take the items away. So a batch adds
// nothing to that record, and takes away only the rows of the account that sends it. The table that an older helper
// kept in the system database, with rows that it took from batches, proves nothing, and goes.
TEST_F(SystemDatabaseWritesTest, ABatchAddsNothingToTheRecordOfPlacedItems) {
    // The test acts as another account through runAs, which takes root.
    SKIP_UNLESS_ROOT();
    const auto record = at("/Library/Application Support/Corvane/MORO/Configuration/DB/HelperPlaced.db");
    // One row for each of the two accounts, so that what each may remove can be told apart. The
    // doubled quotes are SQL for a single one, which checks that such paths come through.
    query(record, "CREATE TABLE Tb_HelperPlacedPath(UserUID INTEGER NOT NULL, ExtName TEXT NOT NULL, FilePath TEXT "
                  "NOT NULL, Device INTEGER NOT NULL, Inode INTEGER NOT NULL, Born INTEGER NOT NULL, PRIMARY KEY "
                  "(UserUID, ExtName, FilePath)); INSERT INTO Tb_HelperPlacedPath VALUES (50001, 'Ext', '/ann''s', 1, "
                  "2, 3), (50002, 'Ext', '/bob''s', 1, 3, 4)");
    query(database, "CREATE TABLE Tb_HelperPlacedPath(UserUID, ExtName, FilePath); "
                    "INSERT INTO Tb_HelperPlacedPath VALUES (50001, 'Ext', '/forged')");
    // Builds by hand the insertion of a placed item, the record that the helper must refuse from
    // everyone.
    const auto row = [](const platform::Account& account, const char* path) {
        return R"({"data":{"UserUID":)" + std::to_string(account.uid) + R"(,"ExtName":"Ext","FilePath":")" + path +
               R"("},"database":"Extension","table":20,"type":0})";
    };
    const auto batchOf = [&](const std::string& records) {
        return R"({"ExtensionDBPath":")" + database + R"(","Query":[)" + records + "]}";
    };
    // A valid record, sent together with a forbidden one: it must not be stored either.
    const auto parameter = R"({"data":{"ParamName":"a","ParamValue":"1"},"database":"Extension","table":10,"type":0})";
    // Her process is the first to reach the helper, so that the connection is hers.
    support::runAs(ann, [&] {
        EXPECT_EQ(client().writeToSystemDB(batchOf(std::string(parameter) + ',' + row(ann, "/ann's too"))),
                  kErrHelperDBWriteFailed);
        // Sent by ann for the rows of bob, so it is refused; the same deletion for her own account
        // succeeds below.
        EXPECT_EQ(batch.write({CHelperPlacedPath::deletion(static_cast<int>(bob.uid), "Ext")}),
                  kErrHelperDBWriteFailed);
        EXPECT_EQ(batch.write({CHelperPlacedPath::deletion(static_cast<int>(ann.uid), "Ext")}), kSuccess);
    });
    // Root may not add to the record either, so the refusal does not depend on who asks.
    EXPECT_EQ(client().writeToSystemDB(batchOf(row(bob, "/root's"))), kErrHelperDBWriteFailed);
    EXPECT_EQ(parameters(), "");
    // The row of ann is gone by her own deletion, and the one of bob is untouched.
    EXPECT_EQ(query(record, "SELECT UserUID || FilePath FROM Tb_HelperPlacedPath"), "50002/bob's;");
    // The old table is dropped from the system database, and its forged row did not get into the
    // record.
    EXPECT_EQ(select("COUNT(*) FROM sqlite_master WHERE name='Tb_HelperPlacedPath'"), "0;");
}

// The helper applies such a deletion with the last part, long after the text of the part that brought it has gone.
TEST_F(SystemDatabaseWritesTest, ADeletionOfPlacedItemsInAnEarlyPartIsAppliedWithTheLast) {
    SKIP_UNLESS_ROOT();
    const auto record = at("/Library/Application Support/Corvane/MORO/Configuration/DB/HelperPlaced.db");
    query(record, "CREATE TABLE Tb_HelperPlacedPath(UserUID INTEGER NOT NULL, ExtName TEXT NOT NULL, FilePath TEXT "
                  "NOT NULL, Device INTEGER NOT NULL, Inode INTEGER NOT NULL, Born INTEGER NOT NULL, PRIMARY KEY "
                  "(UserUID, ExtName, FilePath)); INSERT INTO Tb_HelperPlacedPath VALUES (50001, 'An extension', "
                  "'/ann''s', 1, 2, 3), (50002, 'An extension', '/bob''s', 1, 3, 4)");
    batch.openBatch();
    // Written first, so that it travels in the earliest part, with about 3 MB of files after it.
    ASSERT_EQ(batch.write({CHelperPlacedPath::deletion(50001, "An extension")}), kSuccess);
    for (int id = 1; id <= 3000; ++id)
        ASSERT_EQ(
            batch.write({CFilePath::insertion({.m_destination = std::string(1000, 'x') + std::to_string(id)}, id)}),
            kSuccess);
    ASSERT_EQ(batch.closeBatch(), kSuccess);
    // Only the row of 50001 with this extension name is gone. A name that was no longer intact
    // when the deletion ran would have matched nothing and left both rows.
    EXPECT_EQ(query(record, "SELECT UserUID FROM Tb_HelperPlacedPath"), "50002;");
    EXPECT_EQ(select("COUNT(*) FROM Tb_FilePath"), "3000;");
}

TEST_F(SystemDatabaseWritesTest, TheHelperRefusesWhatIsNoBatchForTheSystemDatabase) {
    // In order: broken JSON, an object in place of the list, a list whose entry is no object, a
    // parameter without its value, and a record with no data at all.
    for (const char* text :
         {"[", "{}", "[1]", R"([{"data":{"ParamName":"a"},"database":"Extension","table":10,"type":0}])",
          R"([{"data":{},"database":"Extension","table":15,"type":0}])"})
        EXPECT_EQ(CKivoElevateDBWrapper::LaunchElevateProcess(text), kErrHelperDBWriteFailed) << text;

    // The copy has the same tables and would take the record, so the refusal rests on the path
    // alone.
    const auto other = at("/other.db");
    std::filesystem::copy(database, other);
    context().m_systemDBFilePath = other;
    EXPECT_EQ(set("a", "1"), kErrHelperDBWriteFailed);

    context().m_systemDBFilePath = database;
    // SQLite would by default create a missing database, so the helper must notice that the file
    // is gone and leave no new one behind.
    std::filesystem::remove(database);
    EXPECT_EQ(set("a", "1"), kErrHelperDBWriteFailed);
    EXPECT_FALSE(support::exists(database));

    // The expected path now leads to the copy, which the helper must not follow.
    support::makeLink(database, other);
    EXPECT_EQ(set("a", "1"), kErrHelperDBWriteFailed);
    // This query does follow the link, so it reads the copy and shows that nothing was written
    // there.
    EXPECT_EQ(parameters(), "");
}

}  // namespace

/*
 * Checks which extensions the list and count methods return when the records are spread over the
 * system and the user database. A handle pairs an id with a flag that is true for the system
 * database, so the same id can exist in both. The constructor stores six extensions that differ in
 * owner, product and mapping state, and most questions go through mine() and listed(), which also
 * hold a list against its separately queried count.
 */
#include "database/QueryTest.h"
#include "support/CapturedLog.h"

namespace {

using namespace queries;
using testing::Contains;
using testing::StartsWith;

using Handles = std::vector<ExtIdDbInfo>;

class ExtensionListsTest : public QueryTest {
protected:
    // The current user has one id per database, and the id from the other database counts as
    // somebody else. That makes 2 and 5 foreign, while 1 and 3 belong to all users. An extension
    // given without a product is mapped to the painter as enabled.
    ExtensionListsTest() {
        store(DbType::System,
              {{1, {kAllUsersId, kMeInSystemDB}}, {2, {kMeInUserDB}}, {3, {kAllUsersId}, {{kWriter, "Enabled"}}}});
        store(DbType::User, {{4, {kMeInUserDB}, {{kPainter, "Uninstalling"}}},
                             {5, {kMeInSystemDB, kStranger}},
                             {6, {kMeInUserDB}, {{kPainter, "Disabled"}, {kWriter, "Enabled"}}}});
    }

    // Both of these also check that the count agrees with the list.

    Handles mine(const std::string& specifier) const {
        Handles handles;
        int count = -1;
        EXPECT_EQ(database().getExtensionHandlesByProductName(specifier, handles), kSuccess);
        EXPECT_EQ(database().getExtensionCountbyProductName(specifier, count), kSuccess);
        EXPECT_EQ(count, std::ssize(handles));
        return handles;
    }

    Handles listed(const std::string& specifier, KivoStatus expected = kSuccess) const {
        Handles handles;
        // This count is written even when the call fails, and then matches the handles found up to
        // that point, so the comparison below also holds for an expected error.
        unsigned long count = 99;
        EXPECT_EQ(database().getExtensionListbyProductSpecifier(specifier, kMeInUserDB, kMeInSystemDB, handles),
                  expected);
        EXPECT_EQ(database().getExtensionCountbyProductSpecifier(specifier, kMeInUserDB, kMeInSystemDB, count),
                  expected);
        EXPECT_EQ(count, handles.size());
        return handles;
    }
};

// Extension 1 is the user's both through the row for all users and an own row.
TEST_F(ExtensionListsTest, AProductsExtensionsComeOnceForTheUserAndOncePerStatusRowForTheOthers) {
    EXPECT_EQ(mine(kPainterSpecifier), (Handles{{true, 1}, {false, 4}, {false, 6}}));
    EXPECT_EQ(mine("NONE-1.0"), Handles{});

    // The entry already in the vector stays, so results are appended. Extension 1 is here through
    // its row for all users, and 5 comes twice for its two foreign owners.
    Handles handles{{false, 9}};
    EXPECT_EQ(database().getExtensionHandlesByProductNameForOtherUsers(kPainterSpecifier, handles), kSuccess);
    EXPECT_EQ(handles, (Handles{{false, 9}, {true, 1}, {true, 2}, {false, 5}, {false, 5}}));
}

TEST_F(ExtensionListsTest, AHostIsShownEachVersionOnceAndNothingThatIsLeaving) {
    // 4 is missing although mine() returns it, because its mapping is Uninstalling. A disabled
    // mapping such as that of 6 does not hide an extension.
    EXPECT_EQ(listed(kPainterSpecifier), (Handles{{true, 1}, {false, 6}}));
    EXPECT_EQ(listed("NONE-1.0"), Handles{});

    // 7 repeats the name, pavoId and version of 6 and so adds nothing to the list. 8 differs in
    // its version and becomes a third entry.
    store(DbType::User, {{.id = 7, .name = "Panel 6", .pavoId = "panel.6"}});
    EXPECT_EQ(listed(kPainterSpecifier).size(), 2u);
    store(DbType::User, {{.id = 8, .name = "Panel 6", .pavoId = "panel.6", .version = "2.0"}});
    EXPECT_EQ(listed(kPainterSpecifier).size(), 3u);
}

TEST_F(ExtensionListsTest, EveryRecordIsListedWhoeverHasIt) {
    store(DbType::User, {{1, {}, {}}});
    Handles handles;
    EXPECT_EQ(database().getAllextensionIds(handles), kSuccess);
    EXPECT_THAT(handles, testing::UnorderedElementsAreArray(
                             Handles{{true, 1}, {true, 2}, {true, 3}, {false, 1}, {false, 4}, {false, 5}, {false, 6}}));
    int count = 0;
    EXPECT_EQ(database().getExtensionCount(count), kSuccess);
    // Four is the user database alone, with 1, 4, 5 and 6. The three records of the system
    // database are not in this count.
    EXPECT_EQ(count, 4);
}

TEST_F(ExtensionListsTest, RootSeesTheSystemDatabaseAlone) {
    take(support::Road::Root);
    EXPECT_EQ(mine(kWriterSpecifier), (Handles{{true, 3}}));
    EXPECT_EQ(listed(kWriterSpecifier), (Handles{{true, 3}}));

    // With the root flag off, the user database is wanted again but has no session. The call
    // reports that and still hands over the handle from the system database.
    context().m_isRunningAsRoot = false;
    EXPECT_EQ(listed(kWriterSpecifier, kErrDBNoSession), (Handles{{true, 3}}));
}

TEST_F(ExtensionListsTest, AFailureKeepsWhatWasListedAndWritesNoSum) {
    const support::CapturedLog log;
    execute(DbType::User, "DROP TABLE Tb_ExtStatus");

    // The system database is read first, so 3 is already listed when the user database fails.
    EXPECT_EQ(listed(kWriterSpecifier, kErrDBException), (Handles{{true, 3}}));
    EXPECT_EQ(returnData("msgdberrormsg"), "(none)");

    int count = -1;
    EXPECT_EQ(database().getExtensionCountbyProductName(kWriterSpecifier, count), kErrDBException);
    // Unlike the count in listed(), this one keeps its old value on failure instead of showing a
    // partial sum.
    EXPECT_EQ(count, -1);

    // The product ids are looked up in the system database, and a failure there has a log line of
    // its own.
    execute(DbType::System, "DROP TABLE Tb_ProductInfo");
    EXPECT_EQ(database().getExtensionCountbyProductName(kWriterSpecifier, count), kErrDBException);
    EXPECT_THAT(log.lines(),
                Contains(StartsWith("[ERROR] \"getExtensionCountbyProductName get prodids fails\": SQLiteException ")));
}

}  // namespace

#include "database/Scopes.h"
#include "support/CapturedLog.h"
#include "support/DatabaseTest.h"

namespace {

using namespace CORVANE_KIVO;
using enum ExtensionState;
using testing::Contains;
using testing::ElementsAre;
using testing::StartsWith;

constexpr char kMappings[] = "Tb_ExtProductMap ORDER BY ExtID, ProdID";
constexpr char kStoreMappings[] =
    "INSERT INTO Tb_ExtProductMap VALUES (1,2,'Enabled'), (1,3,'Enabled'), (2,1,'Enabled')";

class StateChangesTest : public support::RoadTest {
protected:
    StateChangesTest() { execute(kStoreMappings); }
};

ON_EVERY_ROAD(StateChangesTest);

TEST_P(StateChangesTest, MappingsAreAddedOrReplaced) {
    EXPECT_EQ(database().saveExtProductsStateMap({1}, {"Disabled"}, {4}, true), kSuccess);
    EXPECT_THAT(rows(kMappings), ElementsAre("1|2|Enabled", "1|3|Enabled", "1|4|Disabled", "2|1|Enabled"));

    EXPECT_EQ(database().saveExtProductsStateMap({1, 1}, {"Disabled", "Uninstalling"}, {3, 5}, false), kSuccess);
    EXPECT_EQ(database().saveExtProductsStateMap({7}, {"Enabled"}, {0}, false), kSuccess);
    EXPECT_THAT(rows(kMappings), ElementsAre("1|3|Disabled", "1|5|Uninstalling", "2|1|Enabled", "7|0|Enabled"));
}

TEST_P(StateChangesTest, MappingsThatCannotAllBeSavedChangeNothing) {
    const auto before = allRows();
    EXPECT_EQ(database().saveExtProductsStateMap({1, 1}, {"Enabled", "Enabled"}, {4, 2}, true), refusal());
    EXPECT_EQ(database().saveExtProductsStateMap({1, 1}, {"Enabled", "Enabled"}, {4, 4}, false), refusal());
    EXPECT_EQ(database().saveExtProductsStateMap({1, 1}, {"Enabled"}, {4, 5}, false), kErrMissingArgument);
    EXPECT_EQ(database().saveExtProductsStateMap({}, {}, {}, false), kSuccess);
    EXPECT_EQ(allRows(), before);
}

TEST_P(StateChangesTest, AStatusRowIsAddedOnlyForAUserWhoLacksTheExtension) {
    EXPECT_EQ(database().saveExtensionStatus(1, 5, true), kSuccess);
    EXPECT_EQ(database().saveExtensionStatus(1, 5, false), kSuccess);
    EXPECT_EQ(database().saveExtensionStatus(1, 6, false), kSuccess);
    EXPECT_EQ(database().saveExtensionStatus(2, kAllUsersId, true), kSuccess);
    EXPECT_EQ(database().saveExtensionStatus(2, 5, true), kSuccess);
    EXPECT_THAT(rows("Tb_ExtStatus"), ElementsAre("1|5|1", "1|6|0", "2|-1|1"));
}

TEST_P(StateChangesTest, AStateIsSetForOneProductOrForAll) {
    EXPECT_EQ(database().updateExtensionStateInDB(1, 2, Disabled), kSuccess);
    EXPECT_EQ(database().updateExtProductState(2, "Uninstalling", 1), kSuccess);
    EXPECT_THAT(rows(kMappings), ElementsAre("1|2|Disabled", "1|3|Enabled", "2|1|Uninstalling"));

    EXPECT_EQ(database().updateExtensionStateByExtId(1, DisabledSignOut), kSuccess);
    EXPECT_THAT(rows(kMappings), ElementsAre("1|2|DisabledSignOut", "1|3|DisabledSignOut", "2|1|Uninstalling"));

    EXPECT_EQ(database().setExtensionStateByExtIdDbInfo({database().isSystemSession(), 1}, NotInstalled), kSuccess);
    EXPECT_THAT(rows(kMappings), ElementsAre("1|2|Unknown", "1|3|Unknown", "2|1|Uninstalling"));
}

TEST_P(StateChangesTest, TheIdOfAFailedLookupIsNoWildcard) {
    const auto before = allRows();
    EXPECT_EQ(database().updateExtensionStateInDB(1, -1, Disabled), kSuccess);
    EXPECT_EQ(database().updateExtProductState(-1, "Disabled", 2), kSuccess);
    EXPECT_EQ(database().updateExtensionStateByExtId(-1, Disabled), kSuccess);
    EXPECT_EQ(database().setExtensionStateByExtIdDbInfo({database().isSystemSession(), -1}, Disabled), kSuccess);
    EXPECT_EQ(allRows(), before);
    EXPECT_EQ(launcher.launchCount(), 0);  // the helper would change every mapping
}

TEST_P(StateChangesTest, TheCallersRollbackUndoesThem) {
    const auto before = allRows();
    {
        const ScopedTransaction transaction;
        EXPECT_EQ(database().saveExtProductsStateMap({1}, {"Disabled"}, {4}, false), kSuccess);
        EXPECT_EQ(database().saveExtensionStatus(1, 5, true), kSuccess);
        EXPECT_EQ(database().setExtensionStateByExtIdDbInfo({database().isSystemSession(), 2}, Disabled), kSuccess);
    }
    EXPECT_EQ(allRows(), before);
}

TEST_P(StateChangesTest, AFailedCountEndsTheWrite) {
    const support::CapturedLog log;
    execute("DROP TABLE Tb_ExtProductMap; DROP TABLE Tb_ExtStatus");

    EXPECT_EQ(database().saveExtProductsStateMap({1}, {"Enabled"}, {4}, false), kErrDBException);
    EXPECT_EQ(database().updateExtensionStateByExtId(1, Disabled), kErrDBException);
    EXPECT_EQ(database().saveExtensionStatus(1, 5, true), kErrDBException);
    EXPECT_THAT(log.lines(),
                Contains(StartsWith("[ERROR] \"saveExtensionStatus select query failed\": SQLiteException ")));
}

using StateByHandleTest = support::DatabaseTest;

TEST_F(StateByHandleTest, TheHandleChoosesTheDatabaseWhicheverIsCurrent) {
    execute(DbType::System, kStoreMappings);
    execute(DbType::User, kStoreMappings);

    database().setExtensionDBSession(true);
    EXPECT_EQ(database().setExtensionStateByExtIdDbInfo({false, 1}, Disabled), kSuccess);
    database().setExtensionDBSession(false);
    EXPECT_EQ(database().setExtensionStateByExtIdDbInfo({true, 2}, Disabled), kSuccess);

    EXPECT_THAT(rows(DbType::User, kMappings, "State"), ElementsAre("Disabled", "Disabled", "Enabled"));
    EXPECT_THAT(rows(DbType::System, kMappings, "State"), ElementsAre("Enabled", "Enabled", "Disabled"));

    take(support::Road::Root);
    EXPECT_EQ(database().setExtensionStateByExtIdDbInfo({false, 1}, Enabled), kErrDBNoSession);
}

}  // namespace

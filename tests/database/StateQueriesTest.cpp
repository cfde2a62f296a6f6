#include "database/QueryTest.h"
#include "support/CapturedLog.h"

namespace {

using namespace queries;
using enum ExtensionState;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing::StartsWith;
using testing::UnorderedElementsAre;

using StateQueriesTest = QueryTest;
using Answer = std::pair<KivoStatus, ExtensionState>;

constexpr Answer kNotFound{kErrDBNotFound, NotInstalled};
constexpr Answer kNotFoundAndUnknown{kErrDBNotFound, Unknown};

// NotInstalled is never read, so it shows a state that was left alone.
template <typename Query>
Answer answerOf(Query query) {
    auto state = NotInstalled;
    const auto status = query(state);
    return {status, state};
}

TEST_F(StateQueriesTest, EachQuerySeesItsOwnUsersAndStates) {
    const auto found = [](ExtensionState state) { return Answer{kSuccess, state}; };
    const struct {
        std::vector<int> users;
        const char* text;
        Answer mine, strangers, mineForProduct, othersForProduct;
    } cases[] = {
        {{kMeInUserDB}, "Enabled", found(Enabled), kNotFound, found(Enabled), kNotFound},
        {{kStranger},
         "DisabledSignOut",
         kNotFoundAndUnknown,
         found(DisabledSignOut),
         kNotFound,
         found(DisabledSignOut)},
        {{kMeInSystemDB}, "Disabled", kNotFoundAndUnknown, kNotFound, kNotFound, found(Disabled)},
        {{kAllUsersId, kMeInUserDB},
         "DisabledUninstall",
         found(DisabledUninstall),
         found(DisabledUninstall),
         found(DisabledUninstall),
         found(DisabledUninstall)},
        {{kAllUsersId}, "Uninstalling", found(Uninstalling), found(Uninstalling), kNotFound, kNotFound},
        {{kAllUsersId}, "enabled", found(Unknown), found(Unknown), kNotFound, kNotFound},
    };
    int id = 0;
    for (const auto& expected : cases) {
        SCOPED_TRACE(++id);
        store(DbType::User, {{id, expected.users, {{kPainter, expected.text}}}});
        EXPECT_EQ(answerOf([&](auto& state) { return database().getExtensionStateById(id, state); }), expected.mine);
        EXPECT_EQ(
            answerOf([&](auto& state) { return database().getExtensionStateByIdAndUserId(id, kStranger, state); }),
            expected.strangers);
        EXPECT_EQ(answerOf([&](auto& state) { return database().getExtensionStatebyProductId(kPainter, id, state); }),
                  expected.mineForProduct);
        EXPECT_EQ(answerOf([&](auto& state) {
                      return database().getExtensionStateByProductIdForOtherUsers(kPainter, id, state);
                  }),
                  expected.othersForProduct);

        bool isEnabled = true;
        EXPECT_EQ(database().getExtensionStateById(id, isEnabled), expected.mine.first);
        EXPECT_EQ(isEnabled, expected.mine == found(Enabled) || expected.mine == kNotFoundAndUnknown);

        const auto stored = CUtility::getExtensionState(expected.text);
        EXPECT_EQ(answerOf([&](auto& state) { return database().getExtProductState(id, kPainter, state); }),
                  found(stored));
        EXPECT_EQ(database().getExtState(id), (Result<ExtensionState>{kSuccess, stored}));
        EXPECT_EQ(database().isExtProductMapExists(id, kPainter), kSuccess);
    }
}

TEST_F(StateQueriesTest, ProductsAreToldApart) {
    store(DbType::User, {{1, {kMeInUserDB}, {{kPainter, "Uninstalling"}, {kWriter, "Disabled"}, {13, "Uninstalling"}}},
                         {2, {kStranger}, {{kPainter, "Uninstalling"}}}});

    EXPECT_EQ(answerOf([&](auto& state) { return database().getExtensionStatebyProductId(kWriter, 1, state); }).second,
              Disabled);
    EXPECT_EQ(answerOf([&](auto& state) { return database().getExtProductState(1, kWriter, state); }).second, Disabled);
    EXPECT_EQ(answerOf([&](auto& state) { return database().getExtProductState(2, kWriter, state); }),
              kNotFoundAndUnknown);
    EXPECT_EQ(database().isExtProductMapExists(2, kWriter), kErrDBNotFound);
    EXPECT_EQ(database().getExtState(1).status, kSuccess);
    EXPECT_EQ(database().getExtState(3).status, kErrDBNotFound);

    unsigned long count = 0;
    EXPECT_EQ(database().getUninstallingStateCountByExtDBId(1, count), kSuccess);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(database().getUninstallingStateCountByExtDBId(2, count), kErrDBNotFound);
    EXPECT_EQ(count, 0u);
}

TEST_F(StateQueriesTest, RootReadsAStateWithoutTheUsersDatabase) {
    store(DbType::System, {{1, {kAllUsersId}, {{kPainter, "Disabled"}}}});
    take(support::Road::Root);
    EXPECT_EQ(database().getExtState(1), (Result<ExtensionState>{kSuccess, Disabled}));
    EXPECT_EQ(database().getCountOfMixedPavoInDisabledSignOut().status, kErrDBNoSession);
    EXPECT_EQ(database().getUserIdsByExtIdFromUserDB(1).status, kErrDBNoSession);

    database().setExtensionDBSession(false);
    EXPECT_EQ(database().getExtState(1).status, kErrDBNoSession);
}

TEST_F(StateQueriesTest, ParkedExtensionsComeFromTheUsersDatabaseWhicheverIsCurrent) {
    const std::map<int, std::string> parked{{kPainter, "DisabledSignOut"}, {kWriter, "DisabledSignOut"}};
    store(DbType::User, {{1, {kMeInUserDB}, parked},
                         {2, {kAllUsersId, kMeInSystemDB}, parked},
                         {3, {kMeInUserDB}, parked},
                         {4, {kMeInUserDB}},
                         {5, {kMeInUserDB}}});
    database().setExtensionDBSession(true);
    for (const ExtIdDbInfo handle : {ExtIdDbInfo{false, 3}, {false, 4}, {false, 99}, {true, 1}})
        EXPECT_EQ(database().updateMixedPavoInUserDB(handle), kSuccess);

    std::vector<ExtIdDbInfo> handles{{true, 9}};
    EXPECT_EQ(database().getExtensionsOfCurrentUserByState(DisabledSignOut, handles), kSuccess);
    EXPECT_EQ(handles, (std::vector<ExtIdDbInfo>{{true, 9}, {false, 1}, {false, 1}}));
    EXPECT_EQ(database().getCountOfMixedPavoInDisabledSignOut(), (Result<int>{kSuccess, 2}));
}

using ExtensionUsersTest = QueryTest;

TEST_F(ExtensionUsersTest, ListsTheUsersOfTheRightDatabase) {
    execute(DbType::System, "INSERT INTO Tb_UserInfo(UserID,UserName) VALUES(41,'cy'),(42,'di')");
    store(DbType::System, {{1, {kAllUsersId, 41}}, {2, {41}}, {3, {}}});
    store(DbType::User, {{1, {kStranger}}});

    std::vector<int> userIds{99};
    EXPECT_EQ(database().getUserIdList(userIds), kSuccess);
    EXPECT_THAT(userIds, ElementsAre(41, 42));

    database().setExtensionDBSession(true);
    EXPECT_EQ(database().getUserIdsByExtId(1, userIds), kSuccess);
    EXPECT_THAT(userIds, UnorderedElementsAre(kAllUsersId, 41));
    EXPECT_EQ(database().getUserIdsByExtId(3, userIds), kErrDBNotFound);
    EXPECT_THAT(userIds, IsEmpty());
    EXPECT_EQ(database().getUserIdsByExtIdFromUserDB(1), (Result<std::vector<int>>{kSuccess, {kStranger}}));
    EXPECT_EQ(database().getUserIdsByExtIdFromUserDB(2), Result<std::vector<int>>{});

    EXPECT_FALSE(database().onlyOneUserLeft(1));
    EXPECT_TRUE(database().onlyOneUserLeft(2));
    EXPECT_TRUE(database().onlyOneUserLeft(3));
}

TEST_F(ExtensionUsersTest, NobodyIsTheLastUserOnAGuess) {
    const support::CapturedLog log;
    execute(DbType::User, "DROP TABLE Tb_ExtStatus");
    EXPECT_FALSE(database().onlyOneUserLeft(1));
    EXPECT_THAT(log.lines(),
                Contains(StartsWith("[ERROR] Failed in function CKivoDBWrapper::onlyOneUserLeft, SQLiteException : ")));

    database().shutdown();
    EXPECT_FALSE(database().onlyOneUserLeft(1));
}

TEST_F(ExtensionUsersTest, FindsWhatIsEnabledOnlyForOthers) {
    store(DbType::User, {{1, {kMeInSystemDB, kStranger}, {{kPainter, "Enabled"}, {kWriter, "Enabled"}}},
                         {2, {kMeInUserDB, kStranger}},
                         {3, {kMeInUserDB, kStranger}},
                         {4, {kAllUsersId, kStranger}},
                         {5, {kStranger}, {{kPainter, "Disabled"}}},
                         {.id = 6, .users{kStranger}, .destType = KivoExtensionDestType::Mixed},
                         {7, {kStranger}},
                         {8, {kAllUsersId, kMeInUserDB}}});
    execute(DbType::User, "UPDATE Tb_ExtStatus SET Enabled=0 WHERE ExtID=8 OR (ExtID=2 AND UserID=?)", {kMeInUserDB});
    database().setExtensionDBSession(true);

    std::map<ExtIdDbInfo, std::vector<int>> usersByHandle{{{true, 7}, {99}}};
    EXPECT_EQ(database().getEnabledExtensionsOfOtherUsers(usersByHandle), kSuccess);
    EXPECT_THAT(usersByHandle, ElementsAre(Pair(ExtIdDbInfo{false, 1}, UnorderedElementsAre(kMeInSystemDB, kStranger)),
                                           Pair(ExtIdDbInfo{false, 2}, ElementsAre(kStranger)),
                                           Pair(ExtIdDbInfo{true, 7}, ElementsAre(99))));
}

}  // namespace

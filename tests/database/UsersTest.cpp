/*
 * Exercises how the database layer stores users and failed extension installs. The user tests run
 * once per road, and their expectations branch where the helper road behaves differently inside a
 * batch. The failed-install fixture opens the extension session, and its members serve as both
 * inputs and outputs of successive calls, so each check depends on what the calls before it left
 * there.
 */
#include "support/DatabaseTest.h"

namespace {

using namespace CORVANE_KIVO;
using support::kAwkwardText;
using support::Road;
using testing::Each;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;

using UsersTest = support::RoadTest;
ON_EVERY_ROAD(UsersTest);

TEST_P(UsersTest, AUserIsANameTogetherWithAnIdentity) {
    const std::pair<const char*, const char*> users[] = {{"ann", "one"}, {"ann", "two"}, {kAwkwardText, "one"}};
    // Ids count up from 1 across all three users, so sharing a name ("ann") or a guid ("one") with
    // an earlier user still gives a new id.
    int expected = 0;
    for (const auto& [name, guid] : users) {
        int found = 0, added = 0;
        EXPECT_EQ(database().getUserId(name, found, guid), kErrDBNotFound);
        // The variable starts at 0, so -1 shows that a failed lookup writes its output.
        EXPECT_EQ(found, -1);
        EXPECT_EQ(database().addUser(name, added, guid), kSuccess);
        EXPECT_EQ(database().getUserId(name, found, guid), kSuccess);
        EXPECT_THAT((std::array{added, found}), Each(++expected));
    }
}

TEST_P(UsersTest, AUserWhoIsNotStoredGetsNoId) {
    int userId = 0;
    EXPECT_EQ(database().addUser("ann", userId, ""), kErrNoUserGuid);
    EXPECT_EQ(userId, -1);

    // A batch stores the row only at its end.
    database().beginTransaction();
    EXPECT_EQ(database().addUser("ann", userId, "guid"), road() == Road::Helper ? kErrDBNotFound : kSuccess);
    EXPECT_EQ(userId, road() == Road::Helper ? -1 : 1);
    database().endTransaction();
    // Once the batch has ended each road holds the same row, so the helper's error inside the
    // batch did not mean a lost user.
    EXPECT_THAT(rows("Tb_UserInfo"), ElementsAre("1|ann|guid"));

    execute("DROP TABLE Tb_UserInfo");
    EXPECT_EQ(database().addUser("bob", userId, "guid"), refusal());
    EXPECT_EQ(userId, -1);
}

class FailedInstallsTest : public support::DatabaseTest {
protected:
    FailedInstallsTest() { database().setExtensionDBSession(true); }

    const Kivo_FailedExtension failure{"ann", "12", 3, 200, 100, true, kAwkwardText};
    Kivo_FailedExtension record = failure;
    std::vector<int> ids;
    long count = -1;
};

TEST_F(FailedInstallsTest, ARecordIsReplacedReadAndRemovedByAccountAndExtension) {
    // The last record has the account and extension of the first and replaces it, so five saves
    // leave four rows.
    for (const auto& other : {Kivo_FailedExtension{"ann", "12", 0, 0, 0, false, ""},
                              {"ann", "34x", 0, 0, 0, false, ""},
                              {"ann", "x", 0, 0, 0, false, ""},
                              {"bob", "12", 0, 0, 0, false, ""},
                              failure})
        EXPECT_EQ(database().saveFailedExtension(other), kSuccess);
    EXPECT_THAT(rows(DbType::User, "Tb_FailedExtensions WHERE Reason=3", "RetryTimeLast"), ElementsAre("200"));

    Kivo_FailedExtension found{};
    EXPECT_EQ(database().getFailedExtension(failure, found), kSuccess);
    EXPECT_THAT(found, FieldsAre("ann", "12", 3, 200, 100, true, kAwkwardText));
    EXPECT_EQ(database().getCountFailedExtension("ann", count), kSuccess);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(database().getFailedExtensionList("ann", ids), kSuccess);
    // Extension ids are text in the table but numbers here: "34x" gives its leading 34, and "x"
    // gives 0.
    EXPECT_THAT(ids, ElementsAre(12, 34, 0));

    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(database().removeFailedExtension(failure), kSuccess);
    EXPECT_EQ(rows(DbType::User, "Tb_FailedExtensions").size(), 3U);
    // The same object is key and output, so the key must be used before the output is cleared.
    EXPECT_EQ(database().getFailedExtension(record, record), kErrDBNotFound);
    EXPECT_THAT(record, FieldsAre("", "", 0, 0, 0, false, ""));

    EXPECT_EQ(database().getCountFailedExtension("nobody", count), kErrDBNotFound);
    // A failed count leaves the earlier 3 in place, whereas the list call below succeeds and
    // empties its output.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(database().getFailedExtensionList("nobody", ids), kSuccess);
    EXPECT_THAT(ids, IsEmpty());
}

TEST_F(FailedInstallsTest, RootHasNoRecordsAndAnyoneElseNeedsTheUsersDatabase) {
    const auto callAll = [&] {
        return std::array{database().saveFailedExtension(failure), database().getFailedExtension(failure, record),
                          database().getFailedExtensionList("ann", ids),
                          database().getCountFailedExtension("ann", count), database().removeFailedExtension(failure)};
    };
    take(Road::Root);
    EXPECT_THAT(callAll(), Each(kSuccess));
    // As root nothing is looked up: the record keeps its initial reason 3, while the count changes
    // from -1 to 0.
    EXPECT_THAT(std::tie(record.Reason, ids, count), FieldsAre(3, IsEmpty(), 0));

    context().m_isRunningAsRoot = false;
    EXPECT_THAT(callAll(), Each(kErrDBNoSession));
}

}  // namespace

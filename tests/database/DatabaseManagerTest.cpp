#include "database/DatabaseManager.h"
#include "database/QueryTest.h"

namespace {

using namespace queries;
using testing::ElementsAre;
using testing::Field;
using testing::IsEmpty;
using testing::Pair;

class DatabaseManagerTest : public QueryTest {
protected:
    DatabaseManagerTest() {
        for (const auto type : {DbType::System, DbType::User})
            store(type, {{1, {kAllUsersId}, {{kPainter, "Enabled"}, {kWriter, "Enabled"}}}, {2}});
    }

    static void refuseDeletion(DbType type, int extId) {
        execute(type, "CREATE TRIGGER Refuse BEFORE DELETE ON Tb_ExtProductMap WHEN OLD.ExtID=" +
                          std::to_string(extId) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }

    const DatabaseManager manager{database()};
};

TEST_F(DatabaseManagerTest, ReadsTheDatabaseAskedFor) {
    store(DbType::System, {{3, {kAllUsersId}, {{kWriter, "Enabled"}}}});
    EXPECT_THAT(manager.getProductIdsByExtIds({3, 2, 1}, true), ElementsAre(kPainter, kWriter));
    EXPECT_THAT(manager.getProductIdsByExtIds({3, 2}, false), ElementsAre(kPainter));

    EXPECT_THAT(manager.getExtInfoByType(true, ExtensionType::Hylo), Pair(MoroStatus{}, testing::SizeIs(3)));
    EXPECT_THAT(manager.getExtInfoByType(false, ExtensionType::Fenn),
                Pair(Field(&MoroStatus::status, kSuccess), IsEmpty()));
    execute(DbType::User, "DROP TABLE Tb_ExtBasicInfo");
    EXPECT_EQ(manager.getExtInfoByType(false, ExtensionType::Hylo).first.status, kErrDBException);
}

TEST_F(DatabaseManagerTest, RemovalGoesOnAfterAFailure) {
    refuseDeletion(DbType::System, 1);
    EXPECT_THAT(manager.removeExtensions({}, true), IsEmpty());
    EXPECT_FALSE(database().isSystemSession());

    EXPECT_THAT(manager.removeExtensions({1, 2}, true),
                ElementsAre(Pair(1, MoroStatus{kErrHelperDBWriteFailed}), Pair(2, MoroStatus{})));
    EXPECT_THAT(rows(DbType::System, "Tb_ExtBasicInfo", "ExtID"), ElementsAre("1"));
    EXPECT_THAT(rows(DbType::User, "Tb_ExtBasicInfo", "ExtID"), ElementsAre("1", "2"));
}

TEST_F(DatabaseManagerTest, EachPluginIsUnmappedInItsOwnDatabase) {
    refuseDeletion(DbType::User, 1);
    EXPECT_EQ(manager.removePluginProductAssociation({{false, 1}, {true, 1}, {false, 2}}, kPainter),
              (std::vector<ExtIdDbInfo>{{true, 1}, {false, 2}}));
    EXPECT_THAT(rows(DbType::System, "Tb_ExtProductMap", "ExtID, ProdID"), ElementsAre("1|12", "2|11"));
    EXPECT_THAT(rows(DbType::User, "Tb_ExtProductMap", "ExtID, ProdID"), ElementsAre("1|11", "1|12"));
}

TEST_F(DatabaseManagerTest, HashesPassThrough) {
    std::string hash;
    EXPECT_EQ(manager.savePluginHash("panel", "1.0", "abc"), kSuccess);
    EXPECT_EQ(manager.getPluginHash("panel", "1.0", hash), kSuccess);
    EXPECT_EQ(hash, "abc");
    EXPECT_EQ(manager.removePluginHash("panel", "1.0"), kSuccess);
    EXPECT_THAT(rows(DbType::System, "Tb_ExtHash"), IsEmpty());
}

}  // namespace

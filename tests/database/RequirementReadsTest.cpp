#include "database/QueryTest.h"
#include "foundation/ReturnData.h"
#include "support/CapturedLog.h"

namespace {

using namespace queries;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Key;
using testing::Pair;

class RequirementReadsTest : public QueryTest {
protected:
    RequirementReadsTest() {
        store(DbType::System, {{1}});
        store(DbType::User, {{2}, {3, {}, {{kWriter, "Enabled"}}}});
        execute(DbType::System, "INSERT INTO Tb_ExtProductInfo VALUES(1,'Painter','Arts','1.0','2.0',1,0,0,2,1)");
        execute(DbType::User, "INSERT INTO Tb_ExtProductInfo(ExtID) VALUES (2), (2), (3), (99)");
    }

    static constexpr ExtIdDbInfo kInSystemDB{true, 1};

    std::vector<std::pair<ExtIdDbInfo, CPavoProductInfo>> all;
    std::vector<std::pair<int, CPavoProductInfo>> ofPainter;
};

TEST_F(RequirementReadsTest, TheRequirementsOfStoredExtensionsComeFromBothDatabases) {
    CPavoProductInfo painter("Painter", "1.0", "2.0");
    painter.m_familyName = "Arts";
    painter.m_required = true;
    painter.m_platform = KivoPlatform::Windows;
    painter.m_bit = KivoProductBitType::Bit32;

    EXPECT_EQ(database().getExtProductInfoList(all), kSuccess);
    EXPECT_THAT(all, ElementsAre(Pair(kInSystemDB, painter), Key(ExtIdDbInfo{false, 2}), Key(ExtIdDbInfo{false, 2}),
                                 Pair(ExtIdDbInfo{false, 3}, CPavoProductInfo())));
    EXPECT_EQ(database().getExtProductInfoListByProductId(kPainter, ofPainter), kSuccess);
    EXPECT_THAT(ofPainter, ElementsAre(Pair(1, painter), Key(2), Key(2)));
}

TEST_F(RequirementReadsTest, OnlyRootMayLackTheUsersDatabase) {
    take(support::Road::Root);
    for (const auto expected : {kSuccess, kErrDBNoSession}) {
        EXPECT_EQ(database().getExtProductInfoList(all), expected);
        EXPECT_EQ(database().getExtProductInfoListByProductId(kPainter, ofPainter), expected);
        context().m_isRunningAsRoot = false;
    }
    EXPECT_THAT(all, ElementsAre(Key(kInSystemDB), Key(kInSystemDB)));
    EXPECT_THAT(ofPainter, ElementsAre(Key(1), Key(1)));
}

TEST_F(RequirementReadsTest, AFailureInTheSystemDatabaseEndsTheList) {
    const support::CapturedLog log;
    execute(DbType::System, "DROP TABLE Tb_ExtProductInfo");
    EXPECT_EQ(database().getExtProductInfoListByProductId(kPainter, ofPainter), kErrDBException);
    EXPECT_EQ(getReturnData(kReturnDatabaseError), nullptr);
    EXPECT_EQ(database().getExtProductInfoList(all), kErrDBException);
    EXPECT_NE(getReturnData(kReturnDatabaseError), nullptr);
    EXPECT_THAT(log.text(), HasSubstr(R"("getExtProductInfoList failed for system DB": SQLiteException )"));
    EXPECT_TRUE(all.empty() && ofPainter.empty());
}

TEST_F(RequirementReadsTest, DependenciesAreReadInBothDirections) {
    execute("INSERT INTO Tb_ExtDependency VALUES (5,3), (9,3), (3,1); "
            "INSERT INTO Tb_ExtDependencyInfo VALUES (5,'Base'), (9,'Other')");
    std::vector<int> ids{99};
    EXPECT_EQ(database().getRequiredExtensions(3, ids), kSuccess);
    EXPECT_THAT(ids, ElementsAre(1));
    EXPECT_EQ(database().getDependentExtensions(3, ids), kSuccess);
    EXPECT_THAT(ids, ElementsAre(5, 9));

    int count = 0;
    EXPECT_EQ(database().getRequiredExtensionsCount(3, count), kSuccess);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(database().getDependentExtensionsCount(3, count), kSuccess);
    EXPECT_EQ(count, 2);

    Rows names{"old"};
    EXPECT_EQ(database().getDependencyInfo(5, names), kSuccess);
    EXPECT_THAT(names, ElementsAre("Base"));
}

}  // namespace

#include "database/Frame.h"
#include "database/Scopes.h"
#include "foundation/ReturnData.h"
#include "privileged/records/SystemRecords.h"
#include "support/CapturedLog.h"
#include "support/DatabaseTest.h"

namespace {

using namespace CORVANE_KIVO;
using support::Road;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class TransactionsTest : public support::RoadTest {
protected:
    static KivoStatus add(const std::string& name) {
        if (db().LaunchTezuForSystemDB())
            return sql::queue("add", {CUserInfo::insertion(name, "guid")});
        return sql::runInTransaction("add", db().session(dbTypeOf(db().isSystemSession())), [&](sql::Session& session) {
            session.execute("INSERT INTO Tb_UserInfo(UserName) VALUES(?)", {name});
        });
    }

    static Rows stored() { return rows("Tb_UserInfo", "UserName"); }
    static CKivoDBWrapper& db() { return database(); }
};
ON_EVERY_ROAD(TransactionsTest);

TEST_P(TransactionsTest, WritesAreStoredTogetherAtTheEnd) {
    execute("INSERT INTO Tb_ConfigParam VALUES('a','1'); INSERT INTO Tb_ConfigParam VALUES('b','2')");
    EXPECT_THAT(allRows(), ElementsAre("Tb_ConfigParam: a|1", "Tb_ConfigParam: b|2"));
    ASSERT_EQ(db().beginTransaction(), kSuccess);
    EXPECT_EQ(add("first"), kSuccess);
    EXPECT_EQ(add(support::kAwkwardText), kSuccess);
    EXPECT_THAT(stored(), IsEmpty());
    EXPECT_EQ(db().endTransaction(), kSuccess);
    EXPECT_THAT(stored(), ElementsAre("first", support::kAwkwardText));
}

}  // namespace

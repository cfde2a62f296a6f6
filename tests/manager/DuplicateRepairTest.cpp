// The repair of a database that holds one Hylo plug-in twice.
#include "database/DatabaseManager.h"
#include "manager/migrations/DuplicateRepair.h"
#include "products/PluginTest.h"
#include "products/ProductManager.h"

namespace {

using namespace CORVANE_KIVO;
using namespace plugins;
using namespace support;

// Two records with one descriptor id are ready before each test, and repair() works on the same
// database that rows() reads.
class DuplicateRepairTest : public ProductTest {
protected:
    // The same plug-in for Orvo in version 1.0.0 and for Painter in version 2.0.0, which is kept.
    DuplicateRepairTest() {
        older = store(*orvo, {"dup"});
        newer = store(*painter, {"dup"});
        // Only the Painter record is raised, so the versions differ and the Orvo record is the one
        // to go.
        execute("UPDATE Tb_ExtBasicInfo SET ExtVersion='2.0.0' WHERE ExtID=?", {newer});
    }

    std::pair<MoroStatus, size_t> repair() const {
        return RemoveDuplicateHylo(databases, productManager, false, true).removeInconsistency();
    }

    int older = 0;
    int newer = 0;
    const DatabaseManager databases{database()};
    // Must stand before productManager, which is built from it: members are initialised in the
    // order of declaration.
    const Products products{painter, orvo};
    const ProductManager productManager{products};
    const std::string userFolder = userCorvane + "/HYLO/PluginsInfo/v1";
};

TEST_F(DuplicateRepairTest, RewritesTheFilesOfTheProductsThatTheRemovedRecordsHad) {
    EXPECT_EQ(repair(), (std::pair{MoroStatus{}, size_t{1}}));
    EXPECT_EQ(rows("Tb_ExtBasicInfo", "ExtID"), Rows{std::to_string(newer)});
    EXPECT_EQ(rows("Tb_ExtProductMap", "ExtID"), Rows{std::to_string(newer)});
    // Orvo's mapping went with the removed record, yet Orvo's list is rewritten. Painter's lost nothing.
    EXPECT_EQ(treeOf(userFolder), Rows{"ORVO.json"});
    // With its only plug-in gone, the list is written with an empty array; the file is not left
    // out.
    EXPECT_EQ(contentOf(userFolder + "/ORVO.json"), R"({"plugins":[]})");
}

TEST_F(DuplicateRepairTest, TheHighestVersionStaysAndOfEqualOnesTheLast) {
    const auto storeVersion = [&](const std::string& id, const std::string& version) {
        const int extId = store(*painter, {id});
        execute("UPDATE Tb_ExtBasicInfo SET ExtVersion=? WHERE ExtID=?", {version, extId});
        return std::to_string(extId);
    };
    // As text, 9.0.0 would sort above 10.0.0. Comparing by numbers keeps this record.
    const auto ten = storeVersion("dup", "10.0.0");
    storeVersion("dup", "9.0.0");
    storeVersion("twin", "1.0.0");
    const auto laterTwin = storeVersion("twin", "1.0.0");
    // Records without a descriptor id are not the same plug-in.
    const auto nameless = storeVersion("", "1.0.0");
    const auto otherNameless = storeVersion("", "2.0.0");

    // Three of the four dup records go, 1.0.0, 2.0.0 and 9.0.0, and the earlier twin makes four.
    EXPECT_EQ(repair(), (std::pair{MoroStatus{}, size_t{4}}));
    EXPECT_THAT(rows("Tb_ExtBasicInfo", "ExtID"), testing::ElementsAre(ten, laterTwin, nameless, otherNameless));
}

TEST_F(DuplicateRepairTest, AFailedRemovalIsNotHiddenByTheRefreshThatFollows) {
    // SQLite undoes the refused DELETE, so both rows are still there afterwards.
    execute("CREATE TRIGGER Refuse BEFORE DELETE ON Tb_ExtBasicInfo BEGIN SELECT RAISE(ABORT,'no'); END");
    const auto [result, count] = repair();
    EXPECT_EQ(result.status, kErrDBException);
    // The count tells the duplicates found: it is 1 although no row was removed.
    EXPECT_EQ(count, 1U);
    EXPECT_EQ(rows("Tb_ExtBasicInfo", "ExtID").size(), 2U);
    EXPECT_EQ(treeOf(userFolder), Rows{"ORVO.json"});
}

TEST_F(DuplicateRepairTest, AFailedRefreshIsReported) {
    // A folder in the place of the list keeps a file from being renamed to that path.
    makeFolder(userFolder + "/ORVO.json");
    EXPECT_EQ(repair().first.status, kErrRenameFailed);
    // The removal comes first and stays done when the list cannot be written.
    EXPECT_EQ(rows("Tb_ExtBasicInfo", "ExtID"), Rows{std::to_string(newer)});
}

}  // namespace

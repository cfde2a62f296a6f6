/*
 * Removes extensions, product mappings, status rows and dependencies, and compares the tables with
 * what should be left. store() spreads an extension over its tables, so a table that a removal
 * forgets shows up as a leftover row. The same expectations apply on the roads that ON_EVERY_ROAD
 * supplies: an id of -1 must have no effect, and a removal that fails halfway must leave the rows
 * as they were.
 */
#include "database/Scopes.h"
#include "support/DatabaseTest.h"

namespace CORVANE_KIVO {
namespace {

using testing::ElementsAre;

class ExtensionRemovalTest : public support::RoadTest {
protected:
    static constexpr int kProduct = 7;
    static constexpr int kOtherProduct = 8;
    static constexpr int kUser = 5;

    // A row in every table of an extension. Its one file has the extension's id.
    static void store(int extId, int userId = kUser, int prodId = kProduct) {
        const auto id = std::to_string(extId);
        execute("INSERT INTO Tb_ExtBasicInfo(ExtID,FilePath,ExtName,ExtIDInFile,ExtVersion,AuthorName,InstalledTime) "
                "VALUES(?,?,'','','','','')",
                {extId, "/package" + id});
        execute("INSERT INTO Tb_ExtStatus VALUES(?,?,1)", {extId, userId});
        execute("INSERT INTO Tb_ExtProductMap VALUES(?,?,'Enabled')", {extId, prodId});
        execute("INSERT INTO Tb_ExtFileMap VALUES(?,?)", {extId, extId});
        // The remaining rows go as one batch in a single transaction, with the id pasted in as
        // text. Each fragment stops right before its last value: for extension 2 the second one
        // becomes INSERT INTO Tb_ExtProductInfo(ExtID) VALUES(2); and the last one uses the id as
        // its FileID.
        std::string statements = "BEGIN;";
        for (const std::string row :
             {"Tb_ExtL10nInfo(Locale,ExtID) VALUES('de',", "Tb_ExtProductInfo(ExtID) VALUES(",
              "Tb_ExtFileInfo(FileSrc,ExtID) VALUES('a',", "Tb_ExtDependencyInfo(ExtName,ExtID) VALUES('Base',",
              "Tb_CustomTokenInfo(TokenName,TokenValue,ExtID) VALUES('a','b',",
              "Tb_ExtDependency(RequiredExtID,ExtID) VALUES(2,", "Tb_FilePath(FileSrc,FilePath,FileID) VALUES('','',"})
            statements.append("INSERT INTO ").append(row).append(id).append(");");
        execute(statements + "COMMIT");
    }
};

ON_EVERY_ROAD(ExtensionRemovalTest);

TEST_P(ExtensionRemovalTest, AnExtensionLeavesOnlyItsPathRows) {
    store(1);
    const auto withoutIt = allRows();
    store(2);
    // A second status row and a second product mapping, so the removal has to reach beyond one
    // user and one product.
    execute("INSERT INTO Tb_ExtStatus VALUES(2,-1,1); INSERT INTO Tb_ExtProductMap VALUES(2,8,'Disabled')");
    EXPECT_EQ(database().removeExtension(2), kSuccess);
    EXPECT_EQ(database().removeExtension(-1), kSuccess);
    EXPECT_THAT(rows("Tb_FilePath", "FileID"), ElementsAre("1", "2"));
    // With the leftover path row taken out by hand, the tables must equal the snapshot, which
    // shows both that 2 is gone and that 1 is complete.
    execute("DELETE FROM Tb_FilePath WHERE FileID=2");
    EXPECT_EQ(allRows(), withoutIt);
}

// The helper would take -1 for every extension or product.
TEST_P(ExtensionRemovalTest, TheIdOfAFailedLookupIsNoWildcard) {
    store(1, kAllUsersId);
    const auto before = allRows();
    EXPECT_EQ(database().removeExtension(-1), kSuccess);
    EXPECT_EQ(database().removeExtensionForCurUser(-1), kSuccess);
    EXPECT_EQ(database().removeExtensionProductMapping(kProduct, -1), kSuccess);
    EXPECT_EQ(database().removeExtensionsForProduct(-1), kSuccess);
    EXPECT_EQ(database().deleteExtDependency(-1), kSuccess);
    EXPECT_EQ(allRows(), before);
    // Zero on the helper road too, so the id is turned away before the helper is launched.
    EXPECT_EQ(launcher.launchCount(), 0);
}

TEST_P(ExtensionRemovalTest, ARemovalThatIsRolledBackOrFailsLateChangesNothing) {
    store(1);
    const auto before = allRows();
    {
        const ScopedTransaction rolledBack;
        EXPECT_EQ(database().removeExtension(1), kSuccess);
    }
    // ABORT undoes just the statement that failed, so deletions made earlier in the same removal
    // have to be rolled back separately.
    execute("CREATE TRIGGER refuse BEFORE DELETE ON Tb_ExtFileMap BEGIN SELECT RAISE(ABORT,'no'); END");
    Rows packages;
    EXPECT_EQ(database().removeExtension(1), refusal());
    EXPECT_EQ(database().removeProductExtension(kProduct, kUser, packages), refusal());
    // The packages are filled in although nothing was removed, so a caller must look at the status
    // before acting on them.
    EXPECT_THAT(packages, ElementsAre("/package1"));
    EXPECT_EQ(allRows(), before);
}

TEST_P(ExtensionRemovalTest, MappingsGoSinglyOrByProduct) {
    execute("INSERT INTO Tb_ExtProductMap(ExtID,ProdID) VALUES (5,7), (7,5), (7,7), (8,5)");
    // The product comes first: this takes extension 7 from product 5, the row 7|5, and not 5|7.
    // Since 5 and 7 occur as both kinds of id, exchanged arguments would remove a different row.
    EXPECT_EQ(database().removeExtensionProductMapping(5, 7), kSuccess);
    EXPECT_THAT(rows("Tb_ExtProductMap", "ExtID, ProdID"), testing::UnorderedElementsAre("5|7", "7|7", "8|5"));
    // Takes 5|7 and 7|7, the rows whose second column is 7.
    EXPECT_EQ(database().removeExtensionsForProduct(7), kSuccess);
    EXPECT_THAT(rows("Tb_ExtProductMap", "ExtID, ProdID"), ElementsAre("8|5"));
}

TEST_P(ExtensionRemovalTest, OnlyTheCurrentUsersStatusRowGoes) {
    // The current user is 1 in the system database and 2 in the user database. On the user road
    // 4|2|1 goes, on the others 4|1|1. The row with -1, for all users, and those of extension 5
    // stay.
    context().m_systemDBUser.id = 1;
    context().m_userDBUser.id = 2;
    execute("INSERT INTO Tb_ExtStatus VALUES (4,-1,1), (4,1,1), (4,2,1), (5,1,1), (5,2,1)");
    EXPECT_EQ(database().removeExtensionForCurUser(4), kSuccess);
    EXPECT_THAT(rows("Tb_ExtStatus"),
                ElementsAre("4|-1|1", road() == support::Road::User ? "4|1|1" : "4|2|1", "5|1|1", "5|2|1"));
}

TEST_P(ExtensionRemovalTest, ForgettingDependenciesKeepsTheirNamesAndTheDependents) {
    // 5 requires 3 and 4, and 9 requires 5. The row of 9 has 5 on the required side and must stay.
    execute("INSERT INTO Tb_ExtDependency VALUES (5,3), (5,4), (9,5); INSERT INTO Tb_ExtDependencyInfo VALUES (5,'a')");
    EXPECT_EQ(database().deleteExtDependency(5), kSuccess);
    EXPECT_THAT(allRows(), testing::UnorderedElementsAre("Tb_ExtDependency: 9|5", "Tb_ExtDependencyInfo: 5|a"));
}

TEST_P(ExtensionRemovalTest, AProductsExtensionsTakeOnlyThePathsThatNobodyElseMaps) {
    for (const int extId : {1, 2, 3})
        store(extId);
    store(4, kAllUsersId);
    store(5, kUser, kOtherProduct);
    // Three of the five extensions survive: 3 for its special type, 4 because it belongs to all
    // users, and 5 for its other product.
    execute("UPDATE Tb_ExtBasicInfo SET SpecialType=? WHERE ExtID=3", {KivoExtensionSpecialType::Fenn});
    // File 1 is mapped by 1 and 2, which both go, so its path goes with them. File 2 is also
    // mapped by 5, so its path stays.
    execute("INSERT INTO Tb_ExtFileMap VALUES (2,1), (5,2)");

    Rows packages{"old"};
    EXPECT_EQ(database().removeProductExtension(kProduct, kUser, packages), kSuccess);
    EXPECT_THAT(packages, ElementsAre("/package1", "/package2"));
    EXPECT_THAT(rows("Tb_ExtBasicInfo ORDER BY ExtID", "ExtID"), ElementsAre("3", "4", "5"));
    EXPECT_THAT(rows("Tb_FilePath", "FileID"), ElementsAre("2", "3", "4", "5"));

    // Nothing is left to remove, which is no error, and the packages of the first call are
    // cleared.
    EXPECT_EQ(database().removeProductExtension(kProduct, kUser, packages), kSuccess);
    EXPECT_THAT(packages, ElementsAre());
}

}  // namespace
}  // namespace CORVANE_KIVO

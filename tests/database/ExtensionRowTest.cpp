/*
 * Saves an extension's basic record, as a new row or over an existing one, and follows how ids are
 * handed out. The last id is kept as lastExtensionId in Tb_ConfigParam, and a new one is one above
 * the larger of this counter and the highest stored id. The tests change the counter and the rows
 * by hand to pull the two apart, and check that a failed save touches neither.
 */
#include "support/DatabaseTest.h"

namespace CORVANE_KIVO {
namespace {

using testing::ElementsAre;

class ExtensionRowTest : public support::RoadTest {
protected:
    // An id of -1 asks for a new row, and the method then writes the id it chose into extId. For a
    // rewrite the id comes back unchanged.
    static int save(const CStructDBExtBasicInfo& info, int extId = -1) {
        EXPECT_EQ(database().saveExtBasicInfo(info, extId), kSuccess);
        return extId;
    }

    static Rows counter() { return rows("Tb_ConfigParam WHERE ParamName='lastExtensionId'", "ParamValue"); }
};

ON_EVERY_ROAD(ExtensionRowTest);

TEST_P(ExtensionRowTest, AnInsertAndARewriteFillEveryColumn) {
    const CStructDBExtBasicInfo full{.FilePath = "/p",
                                     .ExtName = support::kAwkwardText,
                                     .ExtIDInFile = "id",
                                     .ExtVersion = "1.0",
                                     .AuthorName = "author",
                                     .ExtDestType = KivoExtensionDestType::Mixed,
                                     .SpecialType = static_cast<KivoExtensionSpecialType>(3),
                                     .Icon = "icon",
                                     .InstalledTime = "time",
                                     .DescText = "text",
                                     .DescHref = "href",
                                     .DescSource = "source",
                                     .UpdateURL = "url",
                                     .UpdateMethod = "method",
                                     .EULA = "eula",
                                     .UIAccess = "ui",
                                     .ConfigChanges = "config",
                                     .HelpChanges = "help",
                                     .StoreName = "store",
                                     .Account = "account",
                                     .ExtType = ExtensionType::Fenn,
                                     .InstallSource = "market"};
    // Holds a row without its leading id, so it fits rows 1 and 2 alike. The -1 and the empty text
    // before store belong to SignatureType and Publisher, which full does not set.
    const auto columns = "|/p|" + full.ExtName +
                         "|id|1.0|author|4|0|0|-1|0|0|3|0|time|icon|text|href|source|url|"
                         "method|eula|ui|config|help||store|account|FENN|market";
    save(full);
    save({});
    save({});
    // The rewrite has to replace these two values with -1 and an empty text, so that row 2 ends up
    // the same as a freshly inserted one.
    execute("UPDATE Tb_ExtBasicInfo SET SignatureType=2, Publisher='old' WHERE ExtID=2");
    EXPECT_EQ(save(full, 2), 2);
    EXPECT_THAT(rows("Tb_ExtBasicInfo"),
                ElementsAre("1" + columns, "2" + columns, "3||||||9|0|0|-1|0|0|0|0|||||||||||||||Unknown|"));

    // Over the three rows each flag has a pattern of its own, such as 1,1,0 for Multilingual and
    // 1,0,1 for ForceQuit, so two exchanged columns would be noticed.
    save({.Multilingual = 1, .PreInstalled = 1, .ForceQuit = 1}, 1);
    save({.Multilingual = 1, .NeedRestart = 1}, 2);
    save({.ShowFiles = 1, .ForceQuit = 1}, 3);
    EXPECT_THAT(rows("Tb_ExtBasicInfo", "Multilingual, PreInstalled, NeedRestart, ShowFiles, ForceQuit"),
                ElementsAre("1|1|0|0|1", "1|0|1|0|0", "0|0|0|1|1"));
}

TEST_P(ExtensionRowTest, NoIdIsHandedOutTwice) {
    // 0 asks for a new id just as -1 does.
    EXPECT_EQ(save({}, 0), 1);
    EXPECT_THAT(counter(), ElementsAre("1"));

    execute("DELETE FROM Tb_ExtBasicInfo");
    // The table is empty, yet the counter at 1 keeps the deleted id from coming back.
    EXPECT_EQ(save({}), 2);

    execute("UPDATE Tb_ExtBasicInfo SET ExtID=10");
    // The stored id 10 exceeds the counter at 2, so 10 + 1 is next. Rewriting 10 afterwards does
    // not lower the counter.
    EXPECT_EQ(save({}), 11);
    save({}, 10);
    EXPECT_THAT(counter(), ElementsAre("11"));

    execute("UPDATE Tb_ConfigParam SET ParamValue='0'");
    // The counter now says 0, so the highest stored id, 11, decides.
    EXPECT_EQ(save({}), 12);
    EXPECT_THAT(counter(), ElementsAre("12"));

    // No row has the id 20 and none is added, but the call succeeds and the counter rises to 20.
    EXPECT_EQ(save({}, 20), 20);
    EXPECT_THAT(rows("Tb_ExtBasicInfo", "ExtID"), ElementsAre("10", "11", "12"));
    EXPECT_THAT(counter(), ElementsAre("20"));

    // A rewrite without a counter row keeps the highest id, which then outlives its extension.
    execute("DELETE FROM Tb_ConfigParam");
    save({}, 10);
    EXPECT_THAT(counter(), ElementsAre("12"));
    execute("DELETE FROM Tb_ExtBasicInfo WHERE ExtID=12");
    // After the deletion the highest stored id is 11, so it is the counter at 12 that keeps 12
    // from being given again.
    EXPECT_EQ(save({}), 13);
}

TEST_P(ExtensionRowTest, AFailureWritesNothing) {
    int extId = -1;
    EXPECT_EQ(database().saveExtBasicInfo({.ForceQuit = 2}, extId), refusal());
    // The counter row is missing as well, so a refused save uses up no id.
    EXPECT_THAT(allRows(), ElementsAre());

    execute("DROP TABLE Tb_ConfigParam");
    extId = -1;
    EXPECT_EQ(database().saveExtBasicInfo({}, extId), kErrDBException);
    // The caller's id stays at -1, and no extension row is kept when the counter cannot be
    // written.
    EXPECT_EQ(extId, -1);
    EXPECT_THAT(allRows(), ElementsAre());
}

}  // namespace
}  // namespace CORVANE_KIVO

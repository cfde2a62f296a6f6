/*
 * Saves the lists that belong to an extension, such as requirements, files, tokens, texts and
 * dependencies, and compares the raw table rows that result. TEST_P runs each test on the roads
 * that ON_EVERY_ROAD supplies, so an expectation holds for all of them unless the test branches on
 * road(). rows() gives a table's rows as text with the columns joined by a bar, which ties the
 * expected strings to the column order. saveLists() fills or empties four tables at once, and
 * allRows() serves as the snapshot that shows a refused, rolled back or foreign save changed
 * nothing.
 */
#include "database/Scopes.h"
#include "foundation/ReturnData.h"
#include "support/CapturedLog.h"
#include "support/DatabaseTest.h"

namespace CORVANE_KIVO {
namespace {

using support::Road;
using testing::ElementsAre;
using testing::HasSubstr;

class DescriptorListsTest : public support::RoadTest {
protected:
    // Gives the extension one row, or none, in each of the four tables.
    static void saveLists(int extId, size_t length) {
        // The count constructor makes length copies of one file, and none for 0. The type is set
        // because a file of type NotSet makes the save fail, as the test of refused lists shows.
        const CExtContentFileList group{.m_files{length, {.m_fileType = KivoContentFileType::Ordinary}}};
        std::map<std::string, CStructDBExtL10nInfo> texts;
        // The texts are a map, so this adds one row at most, whereas the other three lists grow
        // with length. The tests here pass 0 or 1, for which the four agree.
        if (length > 0)
            texts["en_US"] = {"en_US"};
        EXPECT_EQ(database().saveExtProductInfoList(extId, std::vector<CPavoProductInfo>(length)), kSuccess);
        EXPECT_EQ(database().saveExtFileInfo(extId, {group}), kSuccess);
        EXPECT_EQ(database().saveCustomTokenInfo(extId, std::vector<CExtensionFileToken>(length)), kSuccess);
        EXPECT_EQ(database().saveExtL10nInfo(extId, texts), kSuccess);
    }

    // Gives the columns telling values, so a row shows where each one went. Mac is stored as 1 and
    // Bit64 as 2, the last two numbers of the row.
    static CPavoProductInfo fullRequirement() {
        CPavoProductInfo requirement("Draw", "1.0", "2.0");
        requirement.m_familyName = "Family";
        requirement.m_required = true;
        requirement.m_platform = KivoPlatform::Mac;
        requirement.m_bit = KivoProductBitType::Bit64;
        return requirement;
    }
};

ON_EVERY_ROAD(DescriptorListsTest);

TEST_P(DescriptorListsTest, EachItemIsARowInTheOrderOfItsList) {
    EXPECT_EQ(database().saveExtProductInfoList(7, {fullRequirement(), {}, {}}), kSuccess);
    EXPECT_THAT(rows("Tb_ExtProductInfo"),
                ElementsAre("7|Draw|Family|1.0|2.0|1|0|0|1|2", "7|||||0|0|0|0|0", "7|||||0|0|0|0|0"));

    const CExtContentFile full{.m_source = "z",
                               .m_destination = "$to",
                               .m_products = {"B", "", "A"},
                               .m_platform = KivoPlatform::Windows,
                               .m_shared = true,
                               .m_winExtension = "ext",
                               .m_isResourceFile = true,
                               .m_fileType = KivoContentFileType::Fxrs,
                               .m_lang = "de_DE",
                               .m_minVersion = "3",
                               .m_maxVersion = "4"};
    const CExtContentFile system{
        .m_source = "y", .m_systemFile = true, .m_isResourceFile = true, .m_fileType = KivoContentFileType::Ordinary};
    const CExtContentFile trusted{.m_source = "x", .m_fileType = KivoContentFileType::Plugin, .m_addToTrustFile = true};
    // The empty group in the middle adds no row and the borders between groups are not stored, so
    // the rows run full, system, trusted. The products of full arrive as A,B: sorted and without
    // the empty name.
    EXPECT_EQ(database().saveExtFileInfo(7, {{.m_files = {full, system}}, {}, {.m_files = {trusted}}}), kSuccess);
    EXPECT_THAT(rows("Tb_ExtFileInfo"),
                ElementsAre("7|z|$to|2|1|0|ext|1|1|3|4|de_DE|A,B|0", "7|y||0|0|1||1|0|||||0", "7|x||0|0|0||0|2|||||1"));

    EXPECT_EQ(database().saveCustomTokenInfo(7, {{"b", support::kAwkwardText}, {"a", ""}}), kSuccess);
    EXPECT_THAT(rows("Tb_CustomTokenInfo"), ElementsAre(std::string("7|b|") + support::kAwkwardText, "7|a|"));

    // A map is walked by key, so the text under 1 is stored before the one under 2 although it is
    // given last. The key itself reaches no column, but the locale does.
    EXPECT_EQ(database().saveExtL10nInfo(
                  7, {{"2", {"de_DE"}}, {"1", {"fr_FR", "name", "author", "text", "href", "source", "eula", "ui"}}}),
              kSuccess);
    EXPECT_THAT(rows("Tb_ExtL10nInfo"), ElementsAre("7|fr_FR|name|author|text|href|source|eula|ui", "7|de_DE|||||||"));
}

TEST_P(DescriptorListsTest, AListReplacesTheRowsOfItsExtensionAlone) {
    saveLists(1, 1);
    const auto first = allRows();
    EXPECT_EQ(first.size(), 4u);

    saveLists(2, 1);
    // Saving the same lists again must replace the four rows of extension 2, so the total is 4 + 4
    // = 8 and not 12.
    saveLists(2, 1);
    EXPECT_EQ(allRows().size(), 8u);
    saveLists(2, 0);
    EXPECT_EQ(allRows(), first);
}

TEST_P(DescriptorListsTest, ARefusedListAndARolledBackOneLeaveTheOldRows) {
    saveLists(1, 1);
    const auto before = allRows();
    auto impossible = fullRequirement();
    impossible.m_platform = static_cast<KivoPlatform>(3);

    // The first item is acceptable and the second is not, as its platform 3 lies beyond Windows,
    // which is stored as 2. The good item must not stay behind, and the old row must still be
    // there.
    EXPECT_EQ(database().saveExtProductInfoList(1, {fullRequirement(), impossible}), refusal());
    EXPECT_EQ(database().saveExtFileInfo(1, {{.m_files = {{.m_fileType = KivoContentFileType::NotSet}}}}), refusal());
    // A token name may occur once per extension, whatever its values are.
    EXPECT_EQ(database().saveCustomTokenInfo(1, {{"twice", "1"}, {"twice", "2"}}), refusal());
    // Different map keys do not help here, because a locale may occur once per extension.
    EXPECT_EQ(database().saveExtL10nInfo(1, {{"1", {"de_DE"}}, {"2", {"de_DE"}}}), refusal());
    {
        // Its scope ends without a commit, which undoes the saves inside even though they reported
        // success.
        const ScopedTransaction neverCommitted;
        saveLists(1, 0);
    }
    EXPECT_EQ(allRows(), before);
}

TEST_P(DescriptorListsTest, AnUnreadableTableIsReportedAndNotThrown) {
    execute("DROP TABLE Tb_ExtFileInfo");
    const support::CapturedLog log;
    // Even an empty list needs the table, because saving means replacing the old rows. The failure
    // arrives as a status, a log line and a return data entry that names the table.
    EXPECT_EQ(database().saveExtFileInfo(1, {}), kErrDBException);
    EXPECT_THAT(log.text(), HasSubstr("\"saveExtProductInfo failed\" SQLiteException :"));
    EXPECT_THAT(getReturnData(kReturnDatabaseError), HasSubstr("Tb_ExtFileInfo"));
}

TEST_P(DescriptorListsTest, OnlyWritersThatReadNothingReachTheHelperWithoutASession) {
    database().shutdown();
    // The first two writers depend on the road: the helper takes them without an open session,
    // while a direct write has no database to go to. The last two report the missing session on
    // the helper road as well.
    const auto unread = road() == Road::Helper ? kSuccess : kErrDBNoSession;
    EXPECT_EQ(database().saveExtProductInfoList(1, {}), unread);
    EXPECT_EQ(database().saveExtDependency(1, 2), unread);
    EXPECT_EQ(database().saveCustomTokenInfo(1, {}), kErrDBNoSession);
    EXPECT_EQ(database().saveInstalledFiles(1, {}), kErrDBNoSession);
}

TEST_P(DescriptorListsTest, ASingleRequirementRewritesItsOwnRowAloneAndNeverGoesToTheHelper) {
    // On the helper road this writer fails outright, and the rest of the test relies on its rows
    // being written.
    if (road() == Road::Helper) {
        EXPECT_EQ(database().saveExtProductInfo(1, fullRequirement()), kErrDBException);
        return;
    }
    // Just the first of these rows matches extension 1, the name Draw and platform 1. The others
    // differ in platform, name or extension and must stay as they are. The rewritten row keeps its
    // LeftOpen of 1.
    execute("INSERT INTO Tb_ExtProductInfo(ExtID,ProdName,Platform,Bit,LeftOpen) VALUES (1,'Draw',1,2,1), "
            "(1,'Draw',2,2,0), (1,'Paint',1,2,0), (3,'Draw',1,2,0)");
    EXPECT_EQ(database().saveExtProductInfo(1, fullRequirement()), kSuccess);
    // This and the next call find no row to rewrite: extension 1 has no Erase, and extension 2 has
    // no row at all. Both are added as new rows.
    EXPECT_EQ(database().saveExtProductInfo(1, {"Erase", "", ""}), kSuccess);
    EXPECT_EQ(database().saveExtProductInfo(2, {"Paint", "", ""}), kSuccess);
    EXPECT_THAT(rows("Tb_ExtProductInfo"),
                ElementsAre("1|Draw|Family|1.0|2.0|1|1|0|1|2", "1|Draw||||0|0|0|2|2", "1|Paint||||0|0|0|1|2",
                            "3|Draw||||0|0|0|1|2", "1|Erase||||0|0|0|0|0", "2|Paint||||0|0|0|0|0"));
}

TEST_P(DescriptorListsTest, ADisplayNameNeedsTheExactLocale) {
    database().saveExtL10nInfo(1, {{"de_DE", {"de_DE", "Pinsel"}}, {"fr_FR", {"fr_FR"}}});
    // The name starts out stale and must be overwritten in all four cases: with the text found,
    // with the empty text stored for fr_FR, and with an empty text where nothing matches. Case
    // counts in a locale, so de_de misses de_DE.
    for (const auto& [extId, locale, status, expected] : {std::tuple{1, "de_DE", kSuccess, "Pinsel"},
                                                          {1, "fr_FR", kSuccess, ""},
                                                          {1, "de_de", kErrDBNotFound, ""},
                                                          {2, "de_DE", kErrDBNotFound, ""}}) {
        std::string name = "stale";
        EXPECT_EQ(database().getDisplayNameOfExtension(extId, locale, name), status) << locale;
        EXPECT_EQ(name, expected);
    }
}

TEST_P(DescriptorListsTest, DependenciesAreAddedOnceAndTheirNamesCounted) {
    EXPECT_EQ(database().saveExtDependencyInfo(1, "Base"), kSuccess);
    EXPECT_EQ(database().saveExtDependencyInfo(1, ""), kSuccess);
    EXPECT_EQ(database().saveExtDependencyInfo(2, "Base"), kSuccess);
    // The pair of extension and name has to be unique. The same name for extension 2 was accepted,
    // and so was an empty name.
    EXPECT_EQ(database().saveExtDependencyInfo(1, "Base"), refusal());
    EXPECT_EQ(database().saveExtDependency(1, 5), kSuccess);
    EXPECT_EQ(database().saveExtDependency(1, 5), refusal());
    EXPECT_THAT(rows("Tb_ExtDependencyInfo"), ElementsAre("1|Base", "1|", "2|Base"));
    EXPECT_THAT(rows("Tb_ExtDependency"), ElementsAre("1|5"));

    int count = -1;
    // Counts the names kept for extension 1, Base and the empty one, which makes 2. Its row in
    // Tb_ExtDependency does not add to that.
    EXPECT_EQ(database().getExtDependencyCount(1, count), kSuccess);
    EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace CORVANE_KIVO

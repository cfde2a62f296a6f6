/*
 * Reads extension records, texts and states back from rows that the tests insert, and checks what
 * lands in the caller's variables. Many of these hold telltale values beforehand, because the
 * methods differ in what they replace, append to or leave alone. The difference between an empty
 * result, a missing row and a failure matters throughout, since some lookups report kSuccess
 * without having found anything.
 */
#include "database/QueryTest.h"

namespace {

using namespace queries;
using testing::ElementsAre;
using testing::StartsWith;

using Records = std::vector<CStructDBExtBasicInfo>;
using ExtensionReadsTest = QueryTest;

// Keeps the order of the records, so one comparison covers both which extensions were returned and
// in what sequence.
std::vector<int> idsOf(const Records& records) {
    std::vector<int> ids;
    for (const auto& record : records)
        ids.push_back(record.ExtID);
    return ids;
}

TEST_F(ExtensionReadsTest, EachColumnReachesItsField) {
    // The texts differ from one another, so two exchanged columns would show up. Of the numbers, 4
    // is the destination type Mixed and 2 the special type; the flags are 0 here and are tried one
    // by one below.
    execute("INSERT INTO Tb_ExtBasicInfo VALUES(7,'path',?,'id','version','author',4,0,0,3,0,0,2,0,'time','icon',"
            "'text','href','source','url','method','eula','access','config','help','publisher','store','account',"
            "'FENN','market')",
            {support::kAwkwardText});
    CStructDBExtBasicInfo info;
    std::vector<int> productIds;
    bool isStored = false;
    ASSERT_EQ(database().getExtBasicInfoById(7, info, productIds, &isStored), kSuccess);
    EXPECT_TRUE(isStored);
    EXPECT_THAT(
        (Rows{info.FilePath, info.ExtName, info.ExtIDInFile, info.ExtVersion, info.AuthorName, info.InstalledTime,
              info.Icon, info.DescText, info.DescHref, info.DescSource, info.UpdateURL, info.UpdateMethod, info.EULA,
              info.UIAccess, info.ConfigChanges, info.HelpChanges, info.StoreName, info.Account, info.InstallSource}),
        ElementsAre("path", support::kAwkwardText, "id", "version", "author", "time", "icon", "text", "href", "source",
                    "url", "method", "eula", "access", "config", "help", "store", "account", "market"));
    // The test inserts no status row, yet the record carries the current user's id. The extension
    // type is stored as the text FENN and turned into its enumerator.
    EXPECT_EQ(std::tie(info.UserID, info.ExtDestType, info.SpecialType, info.ExtType),
              std::tuple(kMeInUserDB, KivoExtensionDestType::Mixed, KivoExtensionSpecialType::PlugInForCurrentUser,
                         ExtensionType::Fenn));

    // The pointers lead into info, which the read in the loop fills again. A flag must still be 0
    // right before its turn, so a column that wrongly reached a later flag's field would be
    // noticed.
    for (const auto& [column, flag] : {std::pair("Multilingual", &info.Multilingual),
                                       {"PreInstalled", &info.PreInstalled},
                                       {"NeedRestart", &info.NeedRestart},
                                       {"ShowFiles", &info.ShowFiles},
                                       {"ForceQuit", &info.ForceQuit}}) {
        EXPECT_EQ(*flag, 0) << column;
        execute(std::string("UPDATE Tb_ExtBasicInfo SET ") + column + "=1");
        ASSERT_EQ(database().getExtBasicInfoById(7, info, productIds), kSuccess);
        EXPECT_EQ(*flag, 1) << column;
    }

    std::string eula;
    EXPECT_EQ(database().getEULAbyExtensionHandle(7, eula), kSuccess);
    EXPECT_EQ(eula, "eula");
}

TEST_F(ExtensionReadsTest, TheFirstMappingGivesTheFlagAndOnlyInstalledProductsAreListed) {
    // Extension 1 has three mappings: a product that is marked as removed next, an installed one,
    // and 99, which does not count as installed. Extension 2 gets the default, the painter as
    // enabled.
    store(DbType::User, {{1, {}, {{kPainter, "Disabled"}, {kWriter, "Enabled"}, {99, "Enabled"}}}, {2}});
    execute(DbType::System, "UPDATE Tb_ProductInfo SET ProdState='Removed' WHERE ProdID=?", {kPainter});
    CStructDBExtBasicInfo info{.Enabled = 1};
    std::vector<int> productIds{5};
    ASSERT_EQ(database().getExtBasicInfoById(1, info, productIds), kSuccess);
    // The flag follows the first mapping, Disabled, even though its product is no longer installed
    // and the two later mappings are enabled.
    EXPECT_EQ(info.Enabled, 0);
    EXPECT_THAT(productIds, ElementsAre(kWriter));

    ASSERT_EQ(database().getExtBasicInfoById(2, info, productIds), kSuccess);
    // The removed painter still supplies the flag but no entry in the list. The writer's id from
    // the read before is gone, so the list is replaced and not added to.
    EXPECT_EQ(info.Enabled, 1);
    EXPECT_THAT(productIds, ElementsAre());
}

TEST_F(ExtensionReadsTest, AMissingRowIsNoFailureButCanBeTold) {
    CStructDBExtBasicInfo info{
        .ExtName = "kept", .ExtDestType = KivoExtensionDestType::User, .Enabled = 1, .ExtType = ExtensionType::Hylo};
    std::vector<int> productIds{5};
    bool isStored = true;
    ASSERT_EQ(database().getExtBasicInfoById(1, info, productIds, &isStored), kSuccess);
    EXPECT_FALSE(isStored);
    // Without a row the two types are still reset, to Undecided and Unknown, while the name, the
    // flag and the product ids keep what the caller had. As the status is kSuccess, a caller who
    // reuses a record has to look at isStored.
    EXPECT_EQ(std::tie(info.ExtName, info.Enabled, info.ExtDestType, info.ExtType),
              std::tuple("kept", 1, KivoExtensionDestType::Undecided, ExtensionType::Unknown));
    EXPECT_THAT(productIds, ElementsAre(5));
}

TEST_F(ExtensionReadsTest, AProductsRecordsAreThoseOfAllUsers) {
    store(DbType::User, {{1, {kStranger}}, {2, {kAllUsersId}, {{kWriter, "Enabled"}}}, {3, {}}});
    Records records(1);
    ASSERT_EQ(database().getExtBasicInfobyProduct(kPainter, records), kSuccess);
    // -1 is the record that was in the vector before, so results are appended. Extension 2 is left
    // out because it is mapped to the writer alone.
    ASSERT_THAT(idsOf(records), ElementsAre(-1, 1, 3));
    EXPECT_EQ(std::tie(records[1].ExtName, records[1].UserID, records[1].Enabled, records[1].ExtType),
              std::tuple("Panel 1", kStranger, 1, ExtensionType::Unknown));
    // Extension 3 has no status row. It is returned nonetheless, under the id for all users and
    // with the flag at 0.
    EXPECT_EQ(std::tie(records[2].UserID, records[2].Enabled), std::tuple(kAllUsersId, 0));
}

TEST_F(ExtensionReadsTest, RecordsComeKindByKind) {
    using enum ExtensionType;
    store(DbType::User, {{1}, {2}, {3}, {4}});
    // Gives 1 and 2 a type each and 4 an empty text, and leaves the column of 3 as it was stored.
    execute("UPDATE Tb_ExtBasicInfo SET ExtType=CASE ExtID WHEN 1 THEN 'PAVO' WHEN 2 THEN 'FENN' ELSE '' END "
            "WHERE ExtID<>3");
    // With no types given, 3 comes before 2 and 1, so the sequence follows the kinds and not the
    // ids. 4 with its empty text is not among them.
    EXPECT_THAT(idsOf(database().getExtBasicInfoByExtTypes({}).second), ElementsAre(3, 2, 1));
    // Results for several types are joined without removing repeats, so 1 appears twice.
    EXPECT_THAT(idsOf(database().getExtBasicInfoByExtTypes({Tarn, Pavo}).second), ElementsAre(2, 1, 1));
    EXPECT_EQ(database().getExtBasicInfoByExtTypes({Hylo}).first, MoroStatus{});
    // Unknown cannot be asked for, and that is told as not found, whereas asking for Hylo leaves
    // the status at its default.
    EXPECT_EQ(database().getExtBasicInfoByExtTypes({Unknown}).first, MoroStatus{kErrDBNotFound});

    execute("DROP TABLE Tb_ExtBasicInfo");
    const auto failure = database().getExtBasicInfoByExtTypes({}).first;
    EXPECT_EQ(failure.status, kErrDBException);
    EXPECT_THAT(failure.message, StartsWith("getExtBasicInfoByExtTypes  failed"));

    // The message for a missing session is fixed, so the whole status can be compared. Of the
    // message above just the start is checked.
    database().shutdown();
    EXPECT_EQ(database().getExtBasicInfoByExtTypes({}).first,
              (MoroStatus{kErrDBNoSession, 0, "getExtBasicInfoByExtTypes failed"}));
}

TEST_F(ExtensionReadsTest, TextsAreThoseOfExactlyThatLocale) {
    execute("INSERT INTO Tb_ExtL10nInfo VALUES(1,'de_DE','a','b','c','d','e','f','g')");
    CStructDBExtL10nInfo info{.Locale = "kept"};
    // Joins the seven texts in column order, so a single string reveals a swapped or a missing
    // one.
    const auto texts = [&] {
        return info.Locale + ':' + info.NameResStr + info.AuthorResStr + info.DescResStr + info.DescHrefResStr +
               info.DescSourceResStr + info.EULAResStr + info.UIAccessResStr;
    };
    EXPECT_EQ(database().getExtL10nInfoByLocale(1, "de_DE", info), kSuccess);
    // The locale is not filled in from the row; the caller's value stays even on a hit.
    EXPECT_EQ(texts(), "kept:abcdefg");
    EXPECT_EQ(database().getExtL10nInfoByLocale(1, "de_de", info), kErrDBNotFound);
    // A miss empties the seven texts, so those of the previous call cannot be taken for an answer.
    EXPECT_EQ(texts(), "kept:");
}

TEST_F(ExtensionReadsTest, TheDestinationTypeComesFromTheHandlesDatabase) {
    // Both databases hold an extension 1, and this one alone is given the type Mixed, so the
    // result tells which of them was read.
    store(DbType::System, {{.id = 1, .destType = KivoExtensionDestType::Mixed}});
    store(DbType::User, {{1}});
    auto destType = KivoExtensionDestType::Undecided;
    EXPECT_EQ(database().getExtensionDestType({true, 1}, destType), kSuccess);
    EXPECT_EQ(destType, KivoExtensionDestType::Mixed);
    take(support::Road::Root);
    // False in the handle asks for the user database, for which root has no session.
    EXPECT_EQ(database().getExtensionDestType({false, 1}, destType), kErrDBNoSession);
}

TEST_F(ExtensionReadsTest, AnUpdateFindsTheOneVisibleLiveExtension) {
    // For the painter and panel there are three candidates: 1 belongs to a stranger, 2 is being
    // uninstalled, and 3 remains, disabled but present. For the writer, 2 and 3 are both enabled.
    store(DbType::User, {{1, {kStranger}, {{kPainter, "Enabled"}}, "a", "panel"},
                         {2, {kMeInUserDB}, {{kPainter, "DisabledUninstall"}, {kWriter, "Enabled"}}, "b", "panel"},
                         {3, {kAllUsersId}, {{kPainter, "Disabled"}, {kWriter, "Enabled"}}, "c", "panel", "3.1"},
                         {4, {kAllUsersId, kMeInUserDB}, {{kWriter, "Enabled"}}, "d", "brush", "4.2"}});
    int extId = -1;
    std::string version;
    auto state = ExtensionState::Enabled;
    EXPECT_EQ(database().getExtInfoForUpdate(kPainter, "other", extId, version, state), kSuccess);
    // Finding nothing is a success too. It is told by the id -1, an empty version and the state
    // Unknown, which replaces the caller's Enabled.
    EXPECT_EQ(std::tie(extId, version, state), std::tuple(-1, "", ExtensionState::Unknown));
    EXPECT_EQ(database().getExtInfoForUpdate(kPainter, "panel", extId, version, state), kSuccess);
    EXPECT_EQ(std::tie(extId, version, state), std::tuple(3, "3.1", ExtensionState::Disabled));
    // Two visible extensions match here, 2 and 3, and the method reports an error instead of
    // picking one.
    EXPECT_EQ(database().getExtInfoForUpdate(kWriter, "panel", extId, version, state), kErrDBException);
    // 4 has two status rows, for all users and for the current one, and must still count as a
    // single match.
    EXPECT_EQ(database().getExtInfoForUpdate(kWriter, "brush", extId, version, state), kSuccess);
    EXPECT_EQ(std::tie(extId, version, state), std::tuple(4, "4.2", ExtensionState::Enabled));
}

}  // namespace

/*
 * These tests install small generated packages and compare the returned status, the return data,
 * the database rows and the files on disk. A helper turns names and destination tokens into a
 * package, and `handle` then stands for the extension that was installed last, so a test that
 * needs an earlier one copies it first. Refusals are mostly checked by what stays the same:
 * records or file contents are noted beforehand and compared afterwards. Several steps build on
 * the state that the steps before them left, so their order matters.
 */
#include "TarnTest.h"

namespace engine {
namespace {

using namespace testing;

class TarnExtensionBaseTest : public TarnTest {
protected:
    // Names go into the XML unescaped, so one with an apostrophe would break the attribute. An
    // empty list still gives an empty dependency element.
    static std::string requiring(const std::vector<std::string>& names) {
        std::string list;
        for (const auto& name : names)
            list += "<extension name='" + name + "'/>";
        return "<dependency>" + list + "</dependency>";
    }

    // `tokens` says where it goes: to the user, to the machine or to both.
    KivoStatus installAt(const std::string& name, const std::vector<std::string>& tokens,
                         const std::vector<std::string>& required = {}) {
        std::string files;
        // Each token adds one more destination for the same "a.txt": "Mixed" with two tokens lands
        // in "$painter/Mixed" and in "$painter_user/Mixed".
        for (const auto& token : tokens)
            files.append("<file source='a.txt' destination='").append(token).append("/").append(name).append("'/>");
        return install(tarn({.name = name, .files = files, .elements = requiring(required)}));
    }
};

TEST_F(TarnExtensionBaseTest, RequiredExtensionsMustBeInstalledAndEnabled) {
    ASSERT_EQ(installAt("Off", {"$painter_user"}), kSuccess);
    ASSERT_EQ(disable(handle), kSuccess);

    // A missing requirement outranks a disabled one. "Off" is installed, so only "100%" and "Gone"
    // are listed, numbered from 0 in the order of the manifest, and index 2 stays unset. The
    // percent sign must come back unchanged.
    EXPECT_EQ(installAt("Ext", {"$painter_user"}, {"Off", "100%", "Gone"}), kErrRequiredExtensionMissing);
    EXPECT_EQ(returnData("toBeProcessedExtensionName0"), "100%");
    EXPECT_EQ(returnData("toBeProcessedExtensionName1"), "Gone");
    EXPECT_EQ(returnData("toBeProcessedExtensionName2"), "(none)");
    // With nothing missing, the disabled extension is reported, and its name takes over index 0
    // from the earlier failure.
    EXPECT_EQ(installAt("Ext", {"$painter_user"}, {"Off"}), kErrRequiredExtensionDisabled);
    EXPECT_EQ(returnData("toBeProcessedExtensionName0"), "Off");
    // This covers "Off" too: disabling it has taken its file out of the folder, and neither
    // refused install has added one.
    EXPECT_THAT(treeOf(painterUser), IsEmpty());
}

TEST_F(TarnExtensionBaseTest, RequirementsReachAcrossTheDatabasesButTheirIdsDoNot) {
    ASSERT_EQ(installAt("Machine", {"$painter"}), kSuccess);
    ASSERT_EQ(installAt("User", {"$painter_user"}), kSuccess);
    ASSERT_EQ(installAt("Mixed", {"$painter", "$painter_user"}), kSuccess);
    const auto mixed = handle;

    // An extension may not require one that depends more on the user than it does itself.
    // Machine-wide "Ext" can therefore use neither "User" nor "Mixed", and a mixed "Ext" cannot
    // use "User", though it may use "Machine" and "Mixed" below.
    EXPECT_EQ(installAt("Ext", {"$painter"}, {"User"}), kErrDependencyRuleBroken);
    EXPECT_EQ(installAt("Ext", {"$painter"}, {"Mixed"}), kErrDependencyRuleBroken);
    EXPECT_EQ(installAt("Ext", {"$painter", "$painter_user"}, {"User"}), kErrDependencyRuleBroken);
    EXPECT_FALSE(exists(painterApp + "/Ext"));

    ASSERT_EQ(installAt("Ext", {"$painter", "$painter_user"}, {"Machine", "Mixed"}), kSuccess);
    // Both required names are recorded, but an id is linked only within one database. "Machine"
    // has its record in the other one, so the single row pairs "Ext" with "Mixed".
    EXPECT_THAT(rowsOf(handle, "Tb_ExtDependencyInfo", "*"), SizeIs(2));
    EXPECT_THAT(rows(DbType::User, "Tb_ExtDependency"),
                ElementsAre(std::to_string(handle.extID) + '|' + std::to_string(mixed.extID)));

    // Becoming machine-wide would break the rule, which is found before the old files go.
    EXPECT_EQ(install(tarn({.version = "2.0",
                            .files = "<file source='a.txt' destination='$painter'/>",
                            .elements = requiring({"Machine", "Mixed"})})),
              kErrDependencyRuleBroken);
    EXPECT_TRUE(exists(painterUser + "/Ext/a.txt"));
    // An update may not drop a requirement: the installed version needs "Machine" as well. Listing
    // the same two in another order is accepted below, and the link to "Mixed" is still there just
    // once.
    EXPECT_EQ(install(tarn({.version = "2.0", .elements = requiring({"Mixed"})})), kErrDependenciesChanged);
    EXPECT_EQ(returnData("productDisplayName0"), "Corvane Painter");
    EXPECT_EQ(install(tarn({.version = "2.0", .elements = requiring({"Mixed", "Machine"})})), kSuccess);
    EXPECT_THAT(rows(DbType::User, "Tb_ExtDependency"), SizeIs(1));
}

TEST_F(TarnExtensionBaseTest, TheInstalledVersionDecidesWhatAnInstallIs) {
    // The folder stays "Ext" although the extension is called "50%", because the default
    // destination does not follow the name.
    const auto file = painterUser + "/Ext/a.txt";
    ASSERT_EQ(install(tarn({.name = "50%", .version = "2.0"})), kSuccess);
    // The edit reveals any later write to the file, since a real install would put the version
    // number there.
    writeFile(file, "edited");
    const auto records = allRows(DbType::User);

    // Installing the same version again succeeds without doing anything, which the comparisons
    // with "edited" and `records` confirm further down.
    EXPECT_EQ(install(tarn({.name = "50%", .version = "2.0"})), kSuccess);
    EXPECT_EQ(install(tarn({.name = "50%", .version = "1.0"})), kErrDowngradeRefused);
    EXPECT_EQ(install(tarn({.name = "50%", .version = "3.0", .attributes = "plugin-manager-type='current-user'"})),
              kErrInstalledAsOtherKind);
    EXPECT_EQ(returnData("productDisplayName0"), "Corvane Painter");
    host.acceptsOverwrite = false;
    EXPECT_EQ(install(tarn({.name = "50%", .version = "3.0"})), kErrOverwriteDeclined);
    EXPECT_EQ(host.prompts.back(), "overwrite: 50%");
    // Overwriting is still declined here, yet the agreement's error is returned, so the agreement
    // is asked for first.
    host.acceptsAgreement = false;
    EXPECT_EQ(install(tarn({.name = "50%", .version = "3.0"})), kErrAgreementDeclined);
    EXPECT_EQ(contentOf(file), "edited");
    EXPECT_EQ(allRows(DbType::User), records);

    // Someone else's version may be replaced by an older one.
    host = {};
    execute(DbType::User, "UPDATE Tb_ExtStatus SET UserID=99");
    EXPECT_EQ(install(tarn({.name = "50%", .version = "1.0"})), kSuccess);
    EXPECT_EQ(contentOf(file), "1.0");
    // The other user's row is kept, and the installing user gets a row beside it.
    EXPECT_THAT(rowsOf(handle, "Tb_ExtStatus", "UserID"), UnorderedElementsAre("99", "2"));
}

TEST_F(TarnExtensionBaseTest, AnUpdateFromTheUpdateFolderIsNotConfirmed) {
    ASSERT_EQ(install(tarn({})), kSuccess);
    // The host would now decline, so a successful update proves that it was not asked.
    host.acceptsOverwrite = false;
    const auto inUpdateFolder =
        writeFile(platform::temporaryFolder() + kUpdateFolder + "/ext.tarn", contentOf(tarn({.version = "2.0"})));
    EXPECT_EQ(install(inUpdateFolder), kSuccess);
    EXPECT_EQ(install(tarn({.version = "3.0"})), kErrOverwriteDeclined);
    // Each of the three installs asks for agreement, with empty text as the manifest has none.
    // Only the last, from outside the update folder, goes on to ask about overwriting.
    EXPECT_THAT(host.prompts, ElementsAre("agree: ", "agree: ", "agree: ", "overwrite: Ext"));
    EXPECT_EQ(contentOf(painterUser + "/Ext/a.txt"), "2.0");
}

TEST_F(TarnExtensionBaseTest, TextsComeInTheUsersLanguageAndStayInsideThePackage) {
    // Both the plain source and its translation below climb out of the package, so neither path
    // may reach a record.
    Pavo pavo{.elements = R"(<description source='../../secret' source_resid='source'/>
                             <license-agreement resid='terms'><![CDATA[Terms]]></license-agreement>)",
              .attributes = "ismultilingual='true' name_resid='name'"};
    EXPECT_EQ(install(tarn(pavo)), kErrResourceFolderMissing);
    EXPECT_EQ(returnData(kReturnDisplayName), "Ext");

    context().m_locale = "de_DE";
    const ZipEntries german{{"package.pavo_resources/de_DE.xml", R"(<r><set>
        <str name="name"><val>Größe</val></str><str name="terms"><val>Bedingungen</val></str>
        <str name="source"><val>a/../../secret</val></str></set></r>)"}};
    ASSERT_EQ(install(tarn(pavo, german)), kSuccess);
    EXPECT_EQ(returnData(kReturnDisplayName), "Größe");
    EXPECT_THAT(allRows(DbType::User), Each(Not(HasSubstr("secret"))));

    pavo.version = "2.0";
    ASSERT_EQ(install(tarn(pavo, german)), kSuccess);
    // There is no French resource file, so the texts fall back to the manifest's own: "Terms" and
    // "Ext" in the last two prompts.
    context().m_locale = "fr_FR";
    pavo.version = "3.0";
    ASSERT_EQ(install(tarn(pavo, german)), kSuccess);
    EXPECT_THAT(host.prompts, ElementsAre("agree: Bedingungen", "agree: Bedingungen", "overwrite: Größe",
                                          "agree: Terms", "overwrite: Ext"));
}

TEST_F(TarnExtensionBaseTest, EachExtensionKeepsItsOwnCopyOfThePackage) {
    const auto store = context().m_userZentuStorePath;
    const auto files = "<file source='a.txt' destination='$userhomefolder/Ext'/>";
    const std::pair<std::string, std::string> cases[] = {
        {"", "/Virtual Product/"},
        {"<product name='Painter' version='1'/><product name='Vantor' version='1'/>", "/Shared/"},
        {"<product name='Painter' version='1'/><product name='Folvia' version='1'/>", "/Shared/"},
        {"<product name='Vantor' version='1'/><product name='Folvia' version='1'/>", "/Shared/"},
    };
    std::set<std::string> copies;
    for (const auto& [products, folder] : cases) {
        // The growing set supplies the names "0" to "3", so each round installs a new extension
        // rather than updating the last.
        ASSERT_EQ(install(tarn({.name = std::to_string(copies.size()), .files = files, .products = products})),
                  kSuccess);
        EXPECT_THAT(keptPackage(handle), StartsWith(store + folder));
        EXPECT_TRUE(copies.insert(keptPackage(handle)).second);
    }

    // A package that already lies in its product's store folder is used where it is, without a
    // second copy.
    const auto inStore = writeFile(store + "/Painter/kept.tarn", contentOf(tarn({})));
    ASSERT_EQ(install(inStore), kSuccess);
    EXPECT_EQ(keptPackage(handle), inStore);
    // "Painter64" merely begins like "Painter". A package there is not the kept copy, so
    // uninstalling must leave it alone.
    const auto beside = writeFile(store + "/Painter64/kept.tarn", contentOf(tarn({.name = "Other"})));
    ASSERT_EQ(install(beside), kSuccess);
    ASSERT_EQ(uninstall(handle), kSuccess);
    EXPECT_TRUE(exists(beside));
}

TEST_F(TarnExtensionBaseTest, ARecordThatCannotBeSavedLeavesNoOther) {
    ASSERT_EQ(installAt("Base", {"$painter_user"}), kSuccess);
    const auto records = allRows(DbType::User);
    // A trigger fires only if its table gets a row, so this package needs a custom token and a
    // requirement whose id is in the same database.
    const auto path =
        tarn({.elements = requiring({"Base"}) + "<file-tokens><token name='t' definition='$painter'/></file-tokens>"});
    const std::pair<std::string, KivoStatus> cases[] = {
        {"Tb_ExtFileInfo", kErrSavePavoFileInfoFailed}, {"Tb_CustomTokenInfo", kErrSaveCustomTokensFailed},
        {"Tb_ExtL10nInfo", kErrSaveResourcesFailed},    {"Tb_ExtDependencyInfo", kErrSaveDependencyNameFailed},
        {"Tb_ExtDependency", kErrSaveDependencyFailed},
    };
    for (const auto& [table, status] : cases) {
        // In SQLite, FAIL stops the statement but neither undoes earlier changes nor ends the
        // transaction. Rows already written vanish only if the install itself rolls them back.
        execute(DbType::User,
                "CREATE TRIGGER refuse BEFORE INSERT ON " + table + " BEGIN SELECT RAISE(FAIL,'no'); END");
        EXPECT_EQ(install(path), status) << table;
        EXPECT_EQ(allRows(DbType::User), records) << table;
        execute(DbType::User, "DROP TRIGGER refuse");
    }
}

}  // namespace
}  // namespace engine

/*
 * Follows a plug-in's files together with its line in the product's configuration file, which
 * lists plug-ins under an Include or an Exclude heading. A plug-in for one user is included while
 * enabled and has no line while disabled. One for all users works the other way round: it has no
 * line while enabled, and a disable excludes it for the current user but leaves the shared files.
 * Those go only when the last user with a status row uninstalls.
 */
#include "TarnTest.h"

namespace engine {
namespace {

using namespace testing;

class FolviaExtensionTest : public TarnTest {
protected:
    std::string plugin(const std::string& managerType, const std::string& destination, const std::string& name,
                       const std::string& version = "1.0") const {
        // Each version carries a file named after itself, so a tree shows which version is
        // installed and whether an older one left anything behind.
        return tarn({.version = version,
                     .files = "<file source='" + name + "' destination='" + destination + "' file-type='plugin'/>",
                     .attributes = "plugin-manager-type='" + managerType + "'",
                     .products = "<product name='Folvia' version='1'/>"},
                    {{name + "/code", version}, {name + "/only in " + version}});
    }

    // Each entry as its section and the plug-in's name, such as "=Include P".
    static Rows entries(const std::string& file) {
        Rows found;
        // A missing file reads as empty, so IsEmpty() holds both for no file and for one without
        // entries.
        std::istringstream lines(exists(file) ? contentOf(file) : "");
        for (std::string line, section; std::getline(lines, line);) {
            // Takes the character before the closing quote: a line "/a/P" in its quotes gives P.
            // Plug-in names in these tests must therefore be a single letter.
            if (line.starts_with('"'))
                found.push_back(section + ' ' + line.substr(line.size() - 2, 1));
            else
                section = line;
        }
        return found;
    }

    const std::string config = at("/Users/ann/Library/Preferences/Folvia 18/PluginConfig.txt");
};

TEST_F(FolviaExtensionTest, AUsersPlugInIsIncludedWhileEnabled) {
    const auto folder = at("/Users/ann/Library/Preferences/Folvia 18");
    ASSERT_EQ(install(plugin("current-user", "$folvia_user", "P")), kSuccess);
    EXPECT_FALSE(handle.isSystem);
    EXPECT_THAT(entries(config), ElementsAre("=Include P"));

    // The new version's folder has another name, so the update must take out the line for P as
    // well as add Q.
    ASSERT_EQ(install(plugin("current-user", "$folvia_user", "Q", "2.0")), kSuccess);
    EXPECT_THAT(entries(config), ElementsAre("=Include Q"));

    ASSERT_EQ(disable(handle), kSuccess);
    EXPECT_FALSE(exists(folder + "/Q"));
    EXPECT_THAT(entries(config), IsEmpty());
    // Updating a disabled plug-in must not include it again; only the enable below does, with the
    // code of 3.0.
    ASSERT_EQ(install(plugin("current-user", "$folvia_user", "Q", "3.0")), kSuccess);
    EXPECT_THAT(entries(config), IsEmpty());

    ASSERT_EQ(enable(handle), kSuccess);
    EXPECT_EQ(contentOf(folder + "/Q/code"), "3.0");
    EXPECT_THAT(entries(config), ElementsAre("=Include Q"));

    ASSERT_EQ(disable(handle), kSuccess);
    // The same version again, so this install enables the plug-in, where the update above left it
    // disabled.
    ASSERT_EQ(install(plugin("current-user", "$folvia_user", "Q", "3.0")), kSuccess);
    EXPECT_THAT(entries(config), ElementsAre("=Include Q"));

    ASSERT_EQ(uninstall(handle), kSuccess);
    EXPECT_FALSE(exists(folder + "/Q"));
    EXPECT_THAT(entries(config), IsEmpty());
    expectNoRecords(DbType::User);
}

TEST_F(FolviaExtensionTest, APlugInForAllStaysUntilItsLastUserRemovesIt) {
    constexpr int kBob = 7;
    const auto folder = makeFolder(folvia->m_installFolder + "/Plug-Ins");
    // Bob must be known before the install, which writes a status row for each user, here 1 and 7.
    execute(DbType::System, "INSERT INTO Tb_UserInfo VALUES(?,'bob','bob-guid')", {kBob});
    ASSERT_EQ(install(plugin("all-users", "$folvia/Plug-Ins", "P")), kSuccess);
    EXPECT_THAT(rowsOf(handle, "Tb_ExtStatus", "UserID"), UnorderedElementsAre("1", "7"));
    ASSERT_EQ(install(plugin("all-users", "$folvia/Plug-Ins", "P", "2.0")), kSuccess);
    EXPECT_THAT(entries(config), IsEmpty());

    ASSERT_EQ(disable(handle), kSuccess);
    EXPECT_THAT(treeOf(folder), ElementsAre("P/", "P/code", "P/only in 2.0"));
    EXPECT_THAT(entries(config), ElementsAre("=Exclude P"));
    // The update replaces the shared files but keeps the user's Exclude line, so the plug-in stays
    // disabled for her.
    ASSERT_EQ(install(plugin("all-users", "$folvia/Plug-Ins", "P", "3.0")), kSuccess);
    EXPECT_THAT(entries(config), ElementsAre("=Exclude P"));
    ASSERT_EQ(enable(handle), kSuccess);
    EXPECT_THAT(entries(config), IsEmpty());

    // Read while the records still exist, since the path is checked again after the last uninstall
    // has removed them.
    const auto kept = keptPackage(handle);
    // Takes away only the current user's status row. Row 7 still needs the files and the kept
    // package, so the plug-in is excluded for this user instead.
    ASSERT_EQ(uninstall(handle), kSuccess);
    EXPECT_THAT(treeOf(folder), ElementsAre("P/", "P/code", "P/only in 3.0"));
    EXPECT_TRUE(exists(kept));
    EXPECT_THAT(entries(config), ElementsAre("=Exclude P"));
    EXPECT_THAT(rowsOf(handle, "Tb_ExtStatus", "UserID"), ElementsAre("7"));

    // Only the id changes, so the next uninstall counts as Bob's and, being the last, clears
    // everything.
    context().currentUser(DbType::System).id = kBob;
    ASSERT_EQ(uninstall(handle), kSuccess);
    EXPECT_THAT(treeOf(folder), IsEmpty());
    EXPECT_FALSE(exists(kept));
    EXPECT_THAT(entries(config), IsEmpty());
    expectNoRecords(DbType::System);
}

TEST_F(FolviaExtensionTest, APlugInIsRegisteredWithTheProductWhoseFolderHoldsItOrElseWithAll) {
    addProduct({20,
                "Folvia",
                "FLVA",
                "19.0.0",
                {{"$folvia_user", "$userhomefolder/19"}, {"$pluginconfigfile", "$folvia_user/PluginConfig.txt"}}});
    const auto second = at("/Users/ann/19/PluginConfig.txt");
    ASSERT_EQ(install(plugin("current-user", "$userhomefolder/19", "P")), kSuccess);
    EXPECT_THAT(entries(config), IsEmpty());
    EXPECT_THAT(entries(second), ElementsAre("=Include P"));

    // The path begins with the same text as the second product's folder, 19, but 190 is a
    // different folder. No product holds it, so both list Q, and the update takes P out of the
    // second file.
    ASSERT_EQ(install(plugin("current-user", "$userhomefolder/190", "Q", "2.0")), kSuccess);
    EXPECT_THAT(entries(config), ElementsAre("=Include Q"));
    EXPECT_THAT(entries(second), ElementsAre("=Include Q"));

    // Replaces the listing with bare headings, Exclude first; the disable must hand on the
    // editor's error.
    writeFile(config, "=Exclude\n=Include\n");
    EXPECT_EQ(disable(handle), kErrBadPlugInConfigFile);
}

}  // namespace
}  // namespace engine

#include "database/QueryTest.h"
#include "support/CapturedLog.h"

namespace {

using namespace queries;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;

using Plugins = std::vector<CMoroPlugin>;
using Handles = std::vector<ExtIdDbInfo>;
using InstalledListsTest = QueryTest;

Handles handlesOf(const Plugins& plugins) {
    Handles handles;
    for (const auto& plugin : plugins) {
        EXPECT_EQ(plugin.m_isSystemPlugin, plugin.m_extIdDbInfo.isSystem);
        handles.push_back(plugin.m_extIdDbInfo);
    }
    return handles;
}

class HostPluginsTest : public QueryTest {
protected:
    // Each with one path, whose id is the extension's.
    static void storePlugins(DbType type, const std::vector<Extension>& extensions) {
        store(type, extensions);
        execute(type,
                "INSERT INTO Tb_FilePath(FileID,FileSrc,FilePath) SELECT ExtID,'','/'||ExtID FROM Tb_ExtBasicInfo;"
                "INSERT INTO Tb_ExtFileMap SELECT ExtID,ExtID FROM Tb_ExtBasicInfo");
    }

    KivoStatus fetch() {
        return database().fetchInstalledPlugins({kWriter, kPainter}, "PN", plugins, invalid, toRemove);
    }

    Plugins plugins;
    bool invalid = false;
    Handles toRemove;
};

TEST_F(HostPluginsTest, AHostsPluginsComeOnceEachByAscendingId) {
    storePlugins(DbType::User, {{1, {kMeInUserDB, kAllUsersId}, {{kPainter, "Disabled"}, {kWriter, "Enabled"}}},
                                {.id = 2, .pavoId = ""},
                                {3, {kMeInUserDB}, {{kWriter, "Enabled"}}},
                                {4, {kStranger}},
                                {5, {kAllUsersId}, {{99, "Enabled"}}},
                                {6}});
    execute("UPDATE Tb_ExtBasicInfo SET InstallSource='market', SpecialType=4; "
            "UPDATE Tb_ExtBasicInfo SET ExtType='PAVO' WHERE ExtID=6; "
            "INSERT INTO Tb_ExtProductInfo(ExtID,ProdName,MinVersion,MaxVersion) VALUES (1,'PN','2','3'), "
            "(2,'WR','4','5'), (4,'PN','6','7')");
    ASSERT_EQ(fetch(), kSuccess);
    EXPECT_FALSE(invalid);
    ASSERT_EQ(handlesOf(plugins), (Handles{{false, 1}, {false, 2}, {false, 3}}));

    const auto& first = plugins[0];
    EXPECT_THAT((Rows{first.m_pluginId, first.m_name, first.m_path, first.m_version, first.m_hostMinVersion,
                      first.m_hostMaxVersion, first.m_installSource}),
                ElementsAre("panel.1", "Panel 1", "/1", "1.0", "2", "3", "market"));
    EXPECT_EQ(std::tie(first.m_extType, first.m_state, first.m_destType, first.m_specialType),
              std::tuple(ExtensionType::Hylo, ExtensionState::Disabled, KivoExtensionDestType::User,
                         KivoExtensionSpecialType::Hybrid));
    EXPECT_EQ(plugins[1].m_pluginId + plugins[1].m_hostMinVersion, "");
}

TEST_F(HostPluginsTest, TheSystemDatabaseGivesOnlyThoseForAllUsers) {
    storePlugins(DbType::System, {{1, {kMeInSystemDB}}, {2}});
    database().setExtensionDBSession(true);
    EXPECT_EQ(fetch(), kSuccess);
    EXPECT_EQ(handlesOf(plugins), (Handles{{true, 2}}));
}

TEST_F(HostPluginsTest, BrokenRecordsAreLeftOutAndOnlyThoseWithoutAPathAreToBeRemoved) {
    const support::CapturedLog log;
    storePlugins(DbType::User, {{1}, {2}, {3}, {4}});
    execute("DELETE FROM Tb_FilePath WHERE FileID=1; INSERT INTO Tb_ExtFileMap VALUES (2,4); "
            "INSERT INTO Tb_ExtProductInfo(ExtID,ProdName) VALUES (3,'PN'), (3,'PN')");
    EXPECT_EQ(fetch(), kSuccess);
    EXPECT_TRUE(invalid);
    EXPECT_EQ(handlesOf(plugins), (Handles{{false, 4}}));
    EXPECT_EQ(toRemove, (Handles{{false, 1}}));
    EXPECT_THAT(log.text(), HasSubstr("ext id: 2 with invalid count of destination filepath"));
    EXPECT_THAT(log.text(), HasSubstr("ext id: 3 with std::exception: Extraction error, skipping the plugin!"));
}

TEST_F(HostPluginsTest, PathsThatCannotBeReadAreNotTakenForMissing) {
    const support::CapturedLog log;
    storePlugins(DbType::User, {{1}});
    execute("DROP TABLE Tb_FilePath");
    EXPECT_EQ(fetch(), kSuccess);
    EXPECT_TRUE(invalid && plugins.empty() && toRemove.empty());
    EXPECT_THAT(log.text(), HasSubstr("ext id: 1 with sqllite::exception: "));
}

TEST_F(InstalledListsTest, SummariesFollowTheStatusRows) {
    using enum ExtensionState;
    store(DbType::User, {{1, {kAllUsersId, kMeInUserDB}, {{kPainter, "Disabled"}, {kWriter, "Enabled"}}},
                         {2, {kStranger}},
                         {.id = 3, .states = {}, .pavoId = ""},
                         {4}});
    execute("UPDATE Tb_ExtBasicInfo SET InstallSource='market', PreInstalled=1, SpecialType=4 WHERE ExtID=1; "
            "UPDATE Tb_ExtProductMap SET State=NULL WHERE ExtID=4; INSERT INTO Tb_ExtStatus VALUES (5,-1,1)");
    const InstalledExtSummary first{
        1, "Panel 1", "panel.1", Disabled, "1.0", "HYLO", "market", true, KivoExtensionSpecialType::Hybrid};
    std::vector<InstalledExtSummary> summaries;
    EXPECT_EQ(database().getInstalledExtBasicInfo(summaries), kSuccess);
    EXPECT_THAT(
        summaries,
        ElementsAre(first, first, InstalledExtSummary{3, "Panel 3", "Panel 3", Enabled, "1.0", "HYLO"},
                    InstalledExtSummary{4, "Panel 4", "panel.4", Unknown, "1.0", "HYLO"}, InstalledExtSummary{5}));

    std::map<int, std::vector<int>> productIds{{3, {99}}, {9, {99}}};
    EXPECT_EQ(database().getInstalledExtIdProdIdMap({1, 1, 3}, productIds), kSuccess);
    EXPECT_THAT(productIds,
                ElementsAre(Pair(1, ElementsAre(kPainter, kWriter)), Pair(3, ElementsAre()), Pair(9, ElementsAre(99))));
}

TEST_F(InstalledListsTest, TheUsersOwnPluginsAreListedAndFoundInBothDatabases) {
    store(DbType::System, {{1, {kMeInSystemDB}}, {2, {kMeInUserDB, kAllUsersId}}});
    store(DbType::User, {{1, {kMeInUserDB}}, {.id = 3, .users = {kMeInUserDB}, .pavoId = ""}, {4, {kMeInSystemDB}}});
    Plugins plugins;
    EXPECT_EQ(database().getInstalledPlugins(plugins), kSuccess);
    ASSERT_EQ(handlesOf(plugins), (Handles{{true, 1}, {false, 1}, {false, 3}}));
    EXPECT_EQ(std::tie(plugins[2].m_pluginId, plugins[2].m_version, plugins[2].m_extType, plugins[2].m_destType),
              std::tuple("Panel 3", "1.0", ExtensionType::Hylo, KivoExtensionDestType::User));

    std::vector<std::pair<std::string, ExtIdDbInfo>> found;
    EXPECT_EQ(database().getPluginsDbHandleByPluginId({"Panel 3", "panel.1"}, found), kSuccess);
    for (const char* missing : {"Panel 1", "panel.2", "panel.4", ""})
        EXPECT_EQ(database().getPluginsDbHandleByPluginId({missing, "panel.1"}, found), kErrDBNotFound) << missing;
    EXPECT_THAT(found, ElementsAre(Pair("Panel 3", ExtIdDbInfo{false, 3}), Pair("panel.1", ExtIdDbInfo{true, 1})));

    execute(DbType::User, "DROP TABLE Tb_ExtStatus");
    EXPECT_EQ(database().getPluginsDbHandleByPluginId({"panel.1"}, found), kSuccess);

    take(support::Road::Root);
    EXPECT_EQ(database().getPluginsDbHandleByPluginId({"Panel 3"}, found), kErrDBNotFound);
    context().m_isRunningAsRoot = false;
    EXPECT_EQ(database().getPluginsDbHandleByPluginId({"panel.1"}, found), kErrDBNoSession);
}

TEST_F(InstalledListsTest, TheUsersDatabaseListsEachMappedPluginIdOnce) {
    store(DbType::User, {{1, {kStranger}, {{kPainter, "Disabled"}, {kWriter, "Enabled"}}},
                         {.id = 2, .pavoId = "panel.1"},
                         {.id = 3, .states = {}},
                         {4}});
    execute("UPDATE Tb_ExtBasicInfo SET FilePath='/package'");
    database().setExtensionDBSession(true);
    const auto [status, plugins] = database().getAllUsersInstalledPluginsFromUserDB();
    EXPECT_EQ(status, kSuccess);
    ASSERT_EQ(handlesOf(plugins), (Handles{{false, 1}, {false, 4}}));
    EXPECT_EQ(std::tie(plugins[0].m_path, plugins[0].m_state), std::tuple("/package", ExtensionState::Disabled));

    take(support::Road::Root);
    EXPECT_EQ(database().getAllUsersInstalledPluginsFromUserDB().status, kErrDBNoSession);
}

TEST_F(InstalledListsTest, AnIdentitysPluginsMoveToAnotherUserWithTheirFlags) {
    store(DbType::System, {{1, {kStranger}}, {2, {kStranger}}, {3, {kMeInSystemDB}}});
    take(support::Road::Helper);
    execute("INSERT INTO Tb_UserInfo VALUES (1,'me','mine'), (3,'stranger','theirs'); "
            "UPDATE Tb_ExtStatus SET Enabled=0 WHERE ExtID=2");
    Plugins plugins;
    EXPECT_EQ(database().getPluginsOfUser("nobody's", plugins), kSuccess);
    EXPECT_EQ(database().getPluginsOfUser("theirs", plugins), kSuccess);
    ASSERT_EQ(handlesOf(plugins), (Handles{{true, 1}, {true, 2}}));
    EXPECT_EQ(std::tie(plugins[0].m_pluginId, plugins[0].m_extType), std::tuple("panel.1", ExtensionType::Hylo));

    EXPECT_EQ(database().migratePluginsOfUser(8, plugins), kSuccess);
    execute("CREATE TRIGGER refuse BEFORE INSERT ON Tb_ExtStatus WHEN NEW.ExtID=1 BEGIN SELECT RAISE(ABORT,'no'); END");
    EXPECT_EQ(database().migratePluginsOfUser(9, plugins), kErrHelperDBWriteFailed);
    EXPECT_THAT(rows("Tb_ExtStatus WHERE UserID>=8 ORDER BY ExtID"), ElementsAre("1|8|1", "2|8|0"));
}

}  // namespace

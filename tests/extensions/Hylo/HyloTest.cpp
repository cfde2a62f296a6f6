#include <filesystem>

#include "HyloFixture.h"

namespace engine {
namespace {

using testing::HasSubstr;
using testing::Not;

using HyloTest = HyloFixture;

std::vector<std::string> folderOf(const std::string& name) {
    return {name + '/', name + "/main.js", name + "/manifest.json"};
}

TEST_F(HyloTest, LifeOfAUsersPlugin) {
    ASSERT_EQ(install(plugin("1.0")), kSuccess);
    EXPECT_EQ(treeOf(userPlugins), folderOf("sketch_1.0.0"));
    EXPECT_EQ(records(DbType::User), Rows{"sketch|1.0.0|Enabled|2|sketch_1.0.0"});
    EXPECT_THAT(listOf(userCorvane), HasSubstr("$localPlugins/External/sketch_1.0.0"));
    const auto data = writeFile(storage + "/PNTR/25/External/sketch/settings");

    // The stored name is relative, and must not be taken for a path.
    const auto bystander = writeFile(at("/tmp/sketch_1.0.0"));
    ASSERT_EQ(::chdir(at("/tmp").c_str()), 0);
    ASSERT_EQ(disable(handle), kSuccess);
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_TRUE(exists(bystander));
    EXPECT_EQ(treeOf(userPlugins), folderOf("sketch_1.0.0"));

    ASSERT_EQ(install(plugin("2.0")), kSuccess);
    EXPECT_EQ(treeOf(userPlugins), folderOf("sketch_2.0.0"));
    EXPECT_EQ(records(DbType::User), Rows{"sketch|2.0.0|Disabled|2|sketch_2.0.0"});
    EXPECT_THAT(listOf(userCorvane), testing::AllOf(HasSubstr("sketch_2.0.0"), Not(HasSubstr("sketch_1.0.0"))));
    EXPECT_TRUE(exists(data));

    ASSERT_EQ(enable(handle), kSuccess);
    EXPECT_EQ(stateOf(handle), ExtensionState::Enabled);
    EXPECT_EQ(contentOf(userPlugins + "/sketch_2.0.0/main.js"), "2.0");

    ASSERT_EQ(uninstall(handle), kSuccess);
    EXPECT_EQ(treeOf(userPlugins), Rows{});
    EXPECT_FALSE(exists(data));
    EXPECT_EQ(listOf(userCorvane), R"({"plugins":[]})");
    expectNoRecord(DbType::User);
}

TEST_F(HyloTest, LifeOfTheMachinesPlugin) {
    take(Road::Root);
    ASSERT_EQ(install(plugin("1.0")), kSuccess);
    const auto first = handle;
    EXPECT_EQ(records(DbType::System), Rows{"sketch|1.0.0|Enabled|-1|sketch_1.0.0"});
    EXPECT_EQ(install(plugin("1.0")), kErrAlreadyInstalled);

    ASSERT_EQ(install(plugin("2.0")), kSuccess);
    EXPECT_EQ(handle, first);
    EXPECT_EQ(records(DbType::System), Rows{"sketch|2.0.0|Enabled|-1|sketch_2.0.0"});
    EXPECT_THAT(listOf(systemCorvane), HasSubstr("$systemPlugins/External/sketch_2.0.0"));
    EXPECT_EQ(treeOf(systemPlugins), folderOf("sketch_2.0.0"));

    take(Road::User);
    EXPECT_EQ(install(plugin("3.0")), kErrReinstallNeedsRoot);
    EXPECT_FALSE(exists(userPlugins));

    ASSERT_EQ(uninstall(first), kSuccess);
    EXPECT_EQ(treeOf(systemPlugins), Rows{});
    expectNoRecord(DbType::System);
}

TEST_F(HyloTest, RefusedPackagesChangeNothing) {
    ASSERT_EQ(install(plugin("2.0")), kSuccess);
    const auto files = treeOf(userCorvane + "/HYLO");
    const auto before = allRows(DbType::User);

    const std::pair<ZipEntries, KivoStatus> cases[] = {
        {{{"manifest.json", manifest("sketch", "2.0")}, {"other.js"}}, kSuccess},
        {{{"manifest.json", manifest("sketch", "1.0")}}, kErrDowngradeRefused},
        {{{"manifest.json", manifest("sketch", "3.0", "NONE")}}, kErrNoSupportedProduct},
        {{{"manifest.json", manifest("../../PluginsInfo", "3.0")}}, kErrInvalidManifest},
        {{{"manifest.json", manifest("sketch", "3.0/../..")}}, kErrInvalidManifest},
        {{{"a/manifest.json", manifest("a", "1.0")}, {"b/manifest.json", manifest("b", "1.0")}},
         kErrPluginFolderNotFound}};
    for (const auto& [entries, status] : cases) {
        SCOPED_TRACE(entries.front().content);
        EXPECT_EQ(install(package("refused.hlox", entries)), status);
        EXPECT_EQ(treeOf(userCorvane + "/HYLO"), files);
        EXPECT_EQ(allRows(DbType::User), before);
    }
}

TEST_F(HyloTest, AnotherAccountsPluginIsSharedOrDowngraded) {
    ASSERT_EQ(install(plugin("2.0")), kSuccess);
    execute(DbType::User, "UPDATE Tb_ExtStatus SET UserID=7");
    ASSERT_EQ(install(plugin("2.0")), kSuccess);
    EXPECT_EQ(rows(DbType::User, "Tb_ExtStatus ORDER BY UserID", "UserID"), (Rows{"2", "7"}));

    execute(DbType::User, "DELETE FROM Tb_ExtStatus WHERE UserID=2");
    ASSERT_EQ(install(plugin("1.0")), kSuccess);
    EXPECT_EQ(treeOf(userPlugins), folderOf("sketch_1.0.0"));
    EXPECT_EQ(records(DbType::User),
              (Rows{"sketch|1.0.0|Enabled|2|sketch_1.0.0", "sketch|1.0.0|Enabled|7|sketch_1.0.0"}));
}

TEST_F(HyloTest, InstallsTheFolderThatThePackageLinksTo) {
    ASSERT_EQ(install(package(
                  "linked.hlox",
                  {{".real/manifest.json", manifest("sketch", "1.0")}, {".real/main.js"}, zipLink("plugin", ".real")})),
              kSuccess);
    EXPECT_EQ(treeOf(userPlugins), folderOf("sketch_1.0.0"));
}

TEST_F(HyloTest, AFailedCopyLeavesTheOldVersionWorking) {
    ASSERT_EQ(install(plugin("1.0")), kSuccess);
    writeFile(userPlugins + "/sketch_2.0.0");
    EXPECT_EQ(install(plugin("2.0")), kErrCreateFolderFailed);
    EXPECT_EQ(treeOf(userPlugins), folderOf("sketch_1.0.0"));
    EXPECT_EQ(records(DbType::User), Rows{"sketch|1.0.0|Enabled|2|sketch_1.0.0"});
}

TEST_F(HyloTest, AFirstInstallThatFailsAfterItsCopyBeganLeavesNothing) {
    const auto before = treeOf(userCorvane);
    const auto store = treeOf(context().m_userZentuStorePath);
    refuseRecords(DbType::User);
    EXPECT_LT(install(plugin("1.0")), 0);
    EXPECT_EQ(treeOf(userCorvane), before);
    EXPECT_EQ(treeOf(context().m_userZentuStorePath), store);
    expectNoRecord(DbType::User);
}

// The new version's folder is refused before anything is written, so the one installed stays as it is.
TEST_F(HyloTest, AnUpdateThatDoesNotFitLeavesTheOldPluginWhole) {
    if (const auto why = mountSmall(userPlugins, "256k"); !why.empty())
        GTEST_SKIP() << why;
    const auto version = [&](const std::string& number, size_t size) {
        return package("sketch" + number + ".hlox",
                       {{"manifest.json", manifest("sketch", number)}, {"big.bin", std::string(size, 'x')}});
    };
    ASSERT_EQ(install(version("1.0", 64 * 1024)), kSuccess);
    const auto installed = treeOf(userPlugins);
    const auto records = allRows(DbType::User);

    EXPECT_EQ(install(version("2.0", 200 * 1024)), kErrNotEnoughSpace);
    EXPECT_EQ(treeOf(userPlugins), installed);
    EXPECT_EQ(contentOf(userPlugins + "/sketch_1.0.0/big.bin").size(), 64 * 1024);
    EXPECT_EQ(allRows(DbType::User), records);
    EXPECT_EQ(install(version("2.0", 100 * 1024)), kSuccess);
}

TEST_F(HyloTest, ALateRemovalSparesTheSameVersionInstalledAgain) {
    ASSERT_EQ(install(plugin("1.0")), kSuccess);
    const auto waiting = handle;
    running.insert("PNTR-25.2.0");
    setHostsListen(true);
    ASSERT_EQ(install(plugin("2.0")), kSuccess);
    EXPECT_EQ(records(DbType::User),
              (Rows{"sketch|1.0.0|Uninstalling|2|sketch_1.0.0", "sketch|2.0.0|Enabled|2|sketch_2.0.0"}));

    ASSERT_EQ(uninstall(handle), kSuccess);
    ASSERT_EQ(install(plugin("1.0")), kSuccess);
    const auto data = writeFile(storage + "/PNTR/25/External/sketch/settings");
    ASSERT_EQ(uninstall(waiting), kSuccess);
    EXPECT_EQ(treeOf(userPlugins), folderOf("sketch_1.0.0"));
    EXPECT_EQ(records(DbType::User), Rows{"sketch|1.0.0|Enabled|2|sketch_1.0.0"});
    EXPECT_TRUE(exists(data));
}

TEST_F(HyloTest, RemovalTakesOnlyThePluginsOwnData) {
    const auto temporary = platform::temporaryFolder() + "Corvane/HYLO/PluginsStorage";
    const Rows own{storage + "/PNTR/24/External/sketch", storage + "/PNTR/25/External/sketch",
                   temporary + "/PNTR/25/External/sketch", storage + "/ORVA/External/draft",
                   temporary + "/ORVA/External/draft"};
    const Rows foreign{storage + "/PNTR/25/External/sketch2", storage + "/ORVA/External/sketch",
                       storage + "/ORVA/50/External/draft"};
    for (const auto& folders : {own, foreign}) {
        for (const auto& folder : folders)
            writeFile(folder + "/settings");
    }

    for (const bool keepData : {true, false}) {
        for (const auto& path : {plugin("1.0"), plugin("1.0", "draft", "ORVO")}) {
            ASSERT_EQ(install(path), kSuccess);
            ASSERT_EQ(uninstall(handle, keepData), kSuccess);
        }
        for (const auto& folder : own)
            EXPECT_EQ(exists(folder), keepData) << folder;
    }
    for (const auto& folder : foreign)
        EXPECT_TRUE(exists(folder)) << folder;
}

TEST_F(HyloTest, RemovalOfADamagedPlugin) {
    ASSERT_EQ(install(plugin("1.0")), kSuccess);
    for (const char* name : {"", "..", "../External", "sketch_1.0.0 "}) {
        execute(DbType::User, "UPDATE Tb_FilePath SET FilePath=?", {std::string(name)});
        EXPECT_EQ(uninstall(handle), kErrInvalidManifest) << name;
        EXPECT_EQ(treeOf(userPlugins), folderOf("sketch_1.0.0"));
    }

    execute(DbType::User, "UPDATE Tb_FilePath SET FilePath='sketch_1.0.0'");
    writeFile(userPlugins + "/sketch_1.0.0/manifest.json", manifest("..", "1.0"));
    const auto data = writeFile(storage + "/PNTR/25/External/other/settings");
    ASSERT_EQ(uninstall(handle), kSuccess);
    EXPECT_EQ(treeOf(userPlugins), Rows{});
    EXPECT_TRUE(exists(data));

    ASSERT_EQ(install(plugin("1.0")), kSuccess);
    execute(DbType::User, "UPDATE Tb_FilePath SET FilePath='gone'");
    EXPECT_EQ(uninstall(handle), kSuccess);
    expectNoRecord(DbType::User);
}

// The host's list stops naming the plug-in before its record goes. The record, whose folder and path are gone by then,
// is the one that the removal leaves out, not a broken one; while the list cannot be written it stays for the repeat.
TEST_F(HyloTest, RemovalKeepsTheRecordUntilTheListNoLongerNamesThePlugin) {
    ASSERT_EQ(install(plugin("1.0")), kSuccess);
    const auto list = userCorvane + "/HYLO/PluginsInfo/v1/PT.json";
    std::filesystem::remove(list);
    makeFolder(list);
    EXPECT_EQ(uninstall(handle), kErrRenameFailed);
    EXPECT_EQ(treeOf(userPlugins), Rows{});
    EXPECT_EQ(rows(DbType::User, "Tb_ExtBasicInfo", "ExtIDInFile"), Rows{"sketch"});

    std::filesystem::remove(list);
    ASSERT_EQ(uninstall(handle), kSuccess);
    EXPECT_EQ(listOf(userCorvane), R"({"plugins":[]})");
    expectNoRecord(DbType::User);
    for (const auto& sent : events("pluginsInfoGeneration")) {
        if (sent.at("event.subtype") == "complete" && sent.at("event.subcategory") == "Uninstall") {
            EXPECT_FALSE(sent.contains("event.error_type")) << sent.at("event.error_code");
        }
    }
}

TEST_F(HyloTest, MetadataNamesEachHostOfTheCode) {
    catalogue().addHyloHost("PNTB", "25.0", {{"hylohostcode", "PT"}, {"minmoroversion", "3.0"}});
    const auto metadata = [](const std::string& app, std::string& json) {
        writeFile(at("/tmp/sketch/manifest.json"), manifest("sketch", "1.0", app));
        auto type = ExtensionType::Hylo;
        return CExtensionFactory::createExtension(at("/tmp/sketch"), type, ExtensionPackageType::Hlox, false)
            .value->getMetadataJson("/a.hlox", json);
    };

    std::string json = "unchanged";
    EXPECT_EQ(metadata("NONE", json), kErrUnknownHyloHost);
    EXPECT_EQ(json, "unchanged");
    EXPECT_EQ(metadata("PT", json), kSuccess);
    EXPECT_EQ(json, R"({"host":[{"SAPCode":"PNTB","maxVersion":"","minVersion":"25.0"},)"
                    R"({"SAPCode":"PNTR","maxVersion":"","minVersion":"25.0"}],"id":"sketch","name":"Sketch",)"
                    R"("path":"/a.hlox","subType":"normal","type":"hylo","versionString":"1.0.0"})");
}

}  // namespace
}  // namespace engine

// What the products ask of the engine: to record the plug-ins that they find, and to disable an extension.
#include "HyloFixture.h"
#include "descriptors/ProgressCallbacks.h"
#include "extensions/KivoExtensionEngine.h"

namespace engine {
namespace {

class HyloMigrationTest : public HyloFixture {
protected:
    HyloMigrationTest() { setExtensionEngine(std::make_unique<CKivoExtensionEngine>()); }

    static std::string found(const std::string& folder, const std::string& id, const std::string& version,
                             const std::string& app = "PT") {
        writeFile(folder + "/manifest.json", manifest(id, version, app));
        return folder;
    }

    KivoStatus recover(bool isSystem) const {
        return painter->updateDBFromFolderForProduct(isSystem, UpdatePluginsInfoFileReason::DBRecovery, false, {});
    }

    KivoStatus record(const std::string& folder, bool isSystem) {
        extId = -1;
        return painter->migrateSingleInstalledHyloExtension(folder + "/manifest.json", extId, isSystem);
    }

    int extId = -1;
};

class HyloRecoveryTest : public HyloMigrationTest, public testing::WithParamInterface<Road> {};
ON_EVERY_ROAD(HyloRecoveryTest);

TEST_P(HyloRecoveryTest, RecordsFoldersWhereTheyLieAndRemovesThemLater) {
    take(GetParam());
    const bool isSystem = GetParam() != Road::User;
    const auto& plugins = isSystem ? systemPlugins : userPlugins;
    found(plugins + "/any name", "sketch", "1.0");
    found(plugins + "/draft", "draft", "1.0", "ORVO");
    found(plugins + "/ink_2.0.0", "ink", "2.0");
    const auto files = treeOf(plugins);

    ASSERT_EQ(recover(isSystem), kSuccess);
    const std::string user = isSystem ? "-1" : "2";
    EXPECT_EQ(records(dbTypeOf(isSystem)),
              (Rows{"sketch|1.0.0|Enabled|" + user + "|any name", "ink|2.0.0|Enabled|" + user + "|ink_2.0.0"}));
    EXPECT_EQ(rows(dbTypeOf(isSystem), "Tb_ExtBasicInfo", "InstallSource, PreInstalled"), Rows(2, "migration|0"));
    EXPECT_EQ(treeOf(plugins), files);
    EXPECT_THAT(listOf(isSystem ? systemCorvane : userCorvane), testing::HasSubstr("External/any name"));

    ASSERT_EQ(database().getExtensionHandleByPavoId("sketch", handle), kSuccess);
    ASSERT_EQ(uninstall(handle), kSuccess);
    EXPECT_FALSE(exists(plugins + "/any name"));
}

TEST_F(HyloMigrationTest, AKnownPluginIsSharedOrUpdatedInPlace) {
    ASSERT_EQ(install(plugin("2.0")), kSuccess);
    execute(DbType::User, "UPDATE Tb_ExtStatus SET UserID=7; UPDATE Tb_ExtProductMap SET State='DisabledSignOut'");
    ASSERT_EQ(record(userPlugins + "/sketch_2.0.0", false), kSuccess);
    EXPECT_EQ(extId, -1);
    EXPECT_EQ(records(DbType::User),
              (Rows{"sketch|2.0.0|Enabled|2|sketch_2.0.0", "sketch|2.0.0|Enabled|7|sketch_2.0.0"}));

    EXPECT_EQ(record(found(userPlugins + "/old", "sketch", "1.0"), false), kErrDowngradeRefused);
    ASSERT_EQ(record(found(userPlugins + "/new", "sketch", "3.0"), false), kSuccess);
    EXPECT_EQ(extId, handle.extID);
    EXPECT_EQ(records(DbType::User), (Rows{"sketch|3.0.0|Enabled|2|new", "sketch|3.0.0|Enabled|7|new"}));
}

TEST_F(HyloMigrationTest, TheMachinesRecordsStayOutOfAUsersRecovery) {
    take(Road::Root);
    ASSERT_EQ(install(plugin("1.0", "same")), kSuccess);
    ASSERT_EQ(install(plugin("1.0", "newer")), kSuccess);
    const auto machines = allRows(DbType::System);

    take(Road::User);
    found(userPlugins + "/a", "first", "1.0");
    found(userPlugins + "/b", "newer", "2.0");
    found(userPlugins + "/c", "same", "1.0");
    ASSERT_EQ(recover(false), kSuccess);
    EXPECT_FALSE(database().isSystemSession());
    EXPECT_EQ(records(DbType::User), (Rows{"first|1.0.0|Enabled|2|a", "newer|2.0.0|Enabled|2|b"}));
    EXPECT_EQ(allRows(DbType::System), machines);
}

TEST_F(HyloMigrationTest, TheMachinesPluginIsCopiedFromElsewhere) {
    take(Road::Root);
    const auto folder = found(at("/Applications/Painter 25/Plug-ins/sketch"), "sketch", "1.0");
    ASSERT_EQ(record(folder, true), kSuccess);
    EXPECT_EQ(treeOf(systemPlugins), (Rows{"sketch_1.0.0/", "sketch_1.0.0/manifest.json"}));
    EXPECT_EQ(records(DbType::System), Rows{"sketch|1.0.0|Enabled|-1|sketch_1.0.0"});
    EXPECT_EQ(record(folder, true), kErrAlreadyInstalled);

    const auto nested = found(systemPlugins + "/ink_1.0.0/inner", "ink", "1.0");
    EXPECT_EQ(record(nested, true), kErrCopyFailed);
    EXPECT_TRUE(exists(nested + "/manifest.json"));
}

TEST_F(HyloMigrationTest, AProductDisablesByHandle) {
    ASSERT_EQ(install(plugin("1.0")), kSuccess);
    CKivoDisableCallback callback;
    EXPECT_EQ(painter->disableExtension(handle, callback, kAnnInUserDB), kSuccess);
    EXPECT_EQ(stateOf(handle), ExtensionState::Disabled);
    EXPECT_EQ(painter->disableExtension({false, 99}, callback, kAnnInUserDB), kErrCreateExtensionFailed);
}

}  // namespace
}  // namespace engine

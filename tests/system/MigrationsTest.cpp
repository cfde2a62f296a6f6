#include <filesystem>

#include "system/PackageTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

class MigrationsTest : public PackageTest {
protected:
    // "name|product id|state" for each mapping.
    static Texts mappings(const std::string& database) {
        return query(database, "SELECT ExtName, ProdID, State FROM Tb_ExtBasicInfo JOIN Tb_ExtProductMap USING (ExtID) "
                               "ORDER BY ExtName, ProdID");
    }

    // "subtype count" for each event of the type.
    Texts counts(const std::string& type) const {
        Texts found;
        for (auto& event : events(type))
            found.push_back(event["event.subtype"] + ' ' + event["event.count"]);
        return found;
    }

    // Puts a plug-in into the folder that the hosts share, behind the library's back.
    static void placePlugin(const std::string& home, const std::string& id, const std::string& hostCode) {
        writeFile(hyloFolder(home) + "Plugins/External/" + id + "_1.0.0/manifest.json",
                  R"({"id":")" + id + R"(","name":")" + id +
                      R"(","version":"1.0.0","manifestVersion":6,"host":{"app":")" + hostCode +
                      R"(","minVersion":"25.0"}})");
    }

    // The list of disabled plug-ins that an Orvo host left, and a plug-in beside it that cannot be read.
    static void leaveOrvoPlugins(const std::string& home, const std::string& disabledList) {
        placePlugin(home, "off", "ORVO");
        writeFile(hyloFolder(home) + "Plugins/External/broken_1.0.0/manifest.json", "{");
        writeFile(hyloFolder(home) + "Plugins/External/.pluginsDisabledList.json", disabledList);
    }

    static std::string hyloFolder(const std::string& home) {
        return home + "/Library/Application Support/Corvane/HYLO/";
    }
    static std::string listOf(const std::string& home, const std::string& hostCode) {
        return contentOf(hyloFolder(home) + "PluginsInfo/v1/" + hostCode + ".json");
    }

    // For Painter and Pelloro, with its file in the home folder.
    const std::string shared = tarn({.name = "Shared",
                                     .destination = "$userdatafolder/Shared",
                                     .product = "name='Painter' version='25'/><product name='Pelloro' version='21'"});
    const std::string brushes = tarn({});
    const std::string sketch = hylo();
    const std::string brushFile = ann.home + "/Library/Application Support/Corvane/Painter 25/Brushes/payload";
};

TEST_F(MigrationsTest, ExtensionsAreParkedWithTheirOnlyHostAndComeBackWithIt) {
    asUser(ann, [&] {
        for (const auto& package : {brushes, shared, sketch})
            ASSERT_EQ(install(package), kSuccess);
    });
    setApplications({sample::kPelloro});
    asUser(ann, [&] {
        EXPECT_EQ(KivoRefreshPPList(), kSuccess);
        EXPECT_THAT(counts("autoDisable"), ElementsAre("init 2", "complete 0"));
    });
    EXPECT_THAT(mappings(userDB(ann)), ElementsAre("Brushes|14|DisabledUninstall", "Shared|11|Enabled",
                                                   "Shared|14|Enabled", "sketch|14|DisabledUninstall"));
    EXPECT_FALSE(exists(brushFile));

    setApplications({sample::kPelloro, {"Painter", "PNTR", "26.0.0"}});
    asUser(ann, [&] {
        EXPECT_EQ(KivoMigrationExtensions(), kSuccess);
        EXPECT_THAT(counts("autoEnable"), ElementsAre("init 2", "complete 2"));
    });
    EXPECT_THAT(mappings(userDB(ann)), testing::Each(testing::EndsWith("|Enabled")));
    EXPECT_TRUE(exists(brushFile));
    EXPECT_THAT(listOf(ann.home, "PT"), HasSubstr("\"enabled\""));
}

// The migration fails only where the extensions' requirements cannot be read: an extension that it cannot bring back,
// because root's for all users waits for root or because the kept package is gone, is passed over and named in the
// return data.
TEST_F(MigrationsTest, TheMigrationPassesOverAnExtensionThatItCannotBringBack) {
    SKIP_UNLESS_ROOT();
    for (const auto& account : {ann, bob}) {
        const platform::ScopedAccount asOwner(account);
        makeFolder(account.home + "/Library/Application Support/Corvane");
    }
    const auto own = tarn({.name = "Own", .destination = "$painter_user/Own"});
    asRoot([&] {
        char code[kSubErrorCodeSize] = "";
        std::string text(kLongTextSize, '\0');
        ASSERT_EQ(KivoInstallExtensionForAll(brushes.c_str(), nullptr, &handle, code, text.data(), "Unknown", kSession),
                  kSuccess);
    });
    asUser(ann, [&] { ASSERT_EQ(install(own), kSuccess); });
    const auto kept = query(userDB(ann), "SELECT FilePath FROM Tb_ExtBasicInfo WHERE ExtName='Own'").at(0);
    setApplications({sample::kPelloro});
    asRoot([&] { ASSERT_EQ(KivoRefreshPPList(), kSuccess); });
    // Hers is parked as the host's removal parks it, by its record.
    query(userDB(ann), "UPDATE Tb_ExtProductMap SET State='DisabledUninstall'");
    std::filesystem::remove(kept);
    setApplications({sample::kPelloro, sample::kPainter});
    for (int time = 0; time < 2; ++time) {
        asUser(ann, [&] {
            EXPECT_EQ(KivoMigrationExtensions(), kSuccess);
            EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), kept.c_str());
        });
    }
    EXPECT_THAT(mappings(userDB(ann)), ElementsAre("Own|14|DisabledUninstall"));
    EXPECT_THAT(mappings(systemDB), ElementsAre("Brushes|14|DisabledUninstall"));
    asRoot([&] { EXPECT_EQ(KivoMigrationExtensions(), kSuccess); });
    EXPECT_THAT(mappings(systemDB), ElementsAre("Brushes|14|Enabled"));
}

TEST_F(MigrationsTest, ExtensionsMoveToTheNewerVersionThatReplacesTheirHost) {
    auto config = contentOf(shippedConfig);
    const auto start = config.find(R"(<Product id="14")");
    const auto tokens = config.find('>', start) + 1;
    config.insert(start, R"(<Product id="16" name="Painter" platform="mac" sapCode="PNTR" minVersion="26.0">)" +
                             config.substr(tokens, config.find("</Product>", tokens) - tokens) + "</Product>");
    writeFile(shippedConfig, config);

    const auto inHost = tarn({.name = "Filter", .destination = "$painter/Filter"});
    asUser(ann, [&] {
        for (const auto& package : {inHost, sketch})
            ASSERT_EQ(install(package), kSuccess);
    });
    const Application newer{"Painter", "PNTR", "26.0.0"};
    setApplications({sample::kPelloro, newer});
    asUser(ann, [&] { EXPECT_EQ(KivoMigrationExtensions(), kSuccess); });
    EXPECT_THAT(mappings(systemDB), Contains("Filter|16|Enabled"));
    EXPECT_THAT(mappings(userDB(ann)), Contains("sketch|16|Enabled"));
    EXPECT_TRUE(exists(newer.folder() + "/Filter/payload"));
}

TEST_F(MigrationsTest, AnotherIdentitysOrphanIsOnlyParkedAndWaitsForItsHostAndItsOwner) {
    asUser(ann, [&] {
        signIn("ann@example");
        ASSERT_EQ(install(sketch), kSuccess);
    });
    setApplications({sample::kPelloro});
    asUser(ann, [&] {
        signIn("guest@example");
        EXPECT_EQ(KivoRefreshPPList(), kSuccess);
        EXPECT_THAT(counts("autoDisable"), IsEmpty());
    });
    EXPECT_THAT(mappings(userDB(ann)), ElementsAre("sketch|14|DisabledUninstall"));

    setApplications({sample::kPelloro, sample::kPainter});
    asUser(ann, [&] {
        signIn("guest@example");
        EXPECT_EQ(KivoMigrationExtensions(), kSuccess);
        EXPECT_THAT(mappings(userDB(ann)), ElementsAre("sketch|14|DisabledSignOut"));

        signIn("ann@example");
        KivoSyncPluginsOnUserSwitch();
        EXPECT_THAT(mappings(userDB(ann)), ElementsAre("sketch|14|Enabled"));
    });
}

TEST_F(MigrationsTest, AHostRemovedWithItsPreferencesTakesItsOrphansAlong) {
    asUser(ann, [&] {
        for (const auto& package : {brushes, shared, sketch})
            ASSERT_EQ(install(package), kSuccess);
    });
    setApplications({sample::kPelloro});
    asUser(ann, [&] {
        EXPECT_EQ(KivoHandlePPUninstall("PNTR", "9.0", false), kErrProductNotFound);
        EXPECT_EQ(KivoHandlePPUninstall("PNTR", "25.2", false), kSuccess);
        EXPECT_THAT(counts("autoUninstall"), ElementsAre("init 2", "complete 2"));
        EXPECT_THAT(payloads(), ElementsAre(HasSubstr("/Shared/payload")));
    });
    EXPECT_THAT(mappings(userDB(ann)), ElementsAre("Shared|11|Enabled"));
    EXPECT_THAT(query(systemDB, "SELECT ProdID FROM Tb_ProductInfo WHERE ProdID=14"), IsEmpty());
}

TEST_F(MigrationsTest, ANewHostGetsTheExtensionsThatAskForItOnceTheHelperCanStart) {
    runCustomHook();  // makes Painter's store, without which it would not be listed at all
    query(systemDB, "DELETE FROM Tb_ProductInfo WHERE ProdID=14");
    setApplications({sample::kPelloro});
    asUser(ann, [&] { ASSERT_EQ(install(shared), kSuccess); });
    setApplications({sample::kPelloro, sample::kPainter});

    launcher.killHelper();
    launcher.answerWith(kErrElevationFailed);
    asUser(ann, [&] {
        EXPECT_EQ(install(sketch), kErrElevationFailed);
        EXPECT_THAT(message, HasSubstr("refreshProductList failed"));
        EXPECT_THAT(mappings(userDB(ann)), ElementsAre("Shared|11|Enabled"));

        launcher.answerWith(std::nullopt);
        EXPECT_EQ(install(sketch), kSuccess);
    });
    EXPECT_THAT(mappings(userDB(ann)), ElementsAre("Shared|11|Enabled", "Shared|14|Enabled", "sketch|14|Enabled"));
}

TEST_F(MigrationsTest, StartUpFollowsTheProductsThatTheInstallerAgentStored) {
    setApplications({sample::kPelloro});
    asUser(ann, [&] { ASSERT_EQ(install(shared), kSuccess); });
    setApplications({sample::kPelloro, sample::kPainter});
    asRoot([] {});
    asUser(ann, [] {});
    EXPECT_THAT(mappings(userDB(ann)), ElementsAre("Shared|11|Enabled", "Shared|14|Enabled"));
}

TEST_F(MigrationsTest, ADeletedUserDatabaseIsRebuiltFromThePluginFolders) {
    asUser(ann, [&] { ASSERT_EQ(install(sketch), kSuccess); });
    std::filesystem::remove(userDB(ann));
    asUser(ann, [] {});
    EXPECT_THAT(mappings(userDB(ann)), ElementsAre("sketch|14|Enabled"));
}

TEST_F(MigrationsTest, AHalfParkedExtensionIsInstalledAgainOnlyOnce) {
    const auto parkForPainter = [&] {
        query(userDB(ann), "UPDATE Tb_ExtProductMap SET State='DisabledUninstall' WHERE ProdID=14");
    };
    asUser(ann, [&] { ASSERT_EQ(install(shared), kSuccess); });
    parkForPainter();
    query(userDB(ann), "DELETE FROM Tb_ConfigParam WHERE ParamName='disabledPluginsRecovery'");
    asUser(ann, [&] { EXPECT_THAT(counts("disabledPluginsRecovery"), ElementsAre("init 1", "complete 1")); });
    EXPECT_THAT(mappings(userDB(ann)), ElementsAre("Shared|11|Enabled", "Shared|14|Enabled"));

    parkForPainter();
    asUser(ann, [&] { EXPECT_THAT(counts("disabledPluginsRecovery"), IsEmpty()); });
}

TEST_F(MigrationsTest, AnExtensionWithAFileOutsideTheHomeIsMarkedAsMixedAndEnabled) {
    asUser(ann, [&] {
        ASSERT_EQ(install(shared), kSuccess);
        ASSERT_EQ(install(brushes), kSuccess);
    });
    query(userDB(ann), "UPDATE Tb_FilePath SET FilePath='" + at("/Library/Application Support/payload") +
                           "' WHERE FilePath LIKE '%/Brushes/payload';"
                           "UPDATE Tb_ExtProductMap SET State='DisabledSignOut'");
    asUser(ann, [] {});
    EXPECT_THAT(query(userDB(ann), "SELECT ExtDestType FROM Tb_ExtBasicInfo WHERE ExtName='Shared'"), ElementsAre("2"));
    EXPECT_THAT(mappings(userDB(ann)), Contains("Brushes|14|Enabled"));
}

TEST_F(MigrationsTest, TheOrvoMigrationRunsOnceAndKeepsDisabledPluginsOff) {
    asRoot([&] { ASSERT_EQ(install(hylo("machines", "1.0.0", "ORVO")), kSuccess); });
    asUser(ann, [&] {
        placePlugin(ann.home, "off", "ORVO");
        placePlugin(ann.home, "used", "ORVO");
        writeFile(hyloFolder(ann.home) + "Plugins/External/.pluginsDisabledList.json",
                  R"({"plugins":["unknown","machines","off",7,"used"]})");
        auto state = KivoMigratedState::Failed;
        const auto migrate = [&](const char* sapCode, const char* version) {
            return KivoMigrateOrvoExtensions(sapCode, version, MigrationTrigger::AppLaunch, kSession, &state);
        };
        EXPECT_EQ(migrate("PNTR", "25.2"), kErrLibraryTooOld);
        EXPECT_EQ(state, KivoMigratedState::NotMigrated);

        ASSERT_EQ(KivoSetOrvoMigrationState("ORVA", "50.0.0", &(state = KivoMigratedState::Failed)), kSuccess);
        EXPECT_EQ(migrate("ORVA", "50.0"), kErrLibraryTooOld) << "only a newer host tries again";
        ASSERT_EQ(KivoSetOrvoMigrationState("ORVA", "49.0.0", &(state = KivoMigratedState::Failed)), kSuccess);
        EXPECT_EQ(migrate("ORVA", "50.0"), kSuccess);
        EXPECT_EQ(state, KivoMigratedState::Migrated);
        EXPECT_THAT(mappings(userDB(ann)), ElementsAre("off|15|Disabled", "used|15|Enabled"));
        EXPECT_THAT(mappings(systemDB), ElementsAre("machines|15|Disabled"));
        EXPECT_THAT(listOf(ann.home, "ORVO"), testing::AllOf(HasSubstr("\"disabled\""), HasSubstr("used")));

        EXPECT_EQ(migrate("ORVA", "50.0"), kErrLibraryTooOld);
        char version[32] = "";
        EXPECT_EQ(KivoGetOrvoMigrationState("ORVA", version, &state), kSuccess);
        EXPECT_EQ(state, KivoMigratedState::Migrated);
        EXPECT_STREQ(version, "50.0.0");
    });
}

// Forcing is the host's way past a folder that cannot be recorded: the old preferences are still applied.
TEST_F(MigrationsTest, TheOrvoMigrationGoesPastAFailedRecordOfItsFolderOnlyWhenForced) {
    asRoot([&] { ASSERT_EQ(install(hylo("machines", "1.0.0", "ORVO")), kSuccess); });
    asUser(ann, [&] { leaveOrvoPlugins(ann.home, R"({"plugins":["machines","off"]})"); });
    const auto orvoList = hyloFolder(ann.home) + "PluginsInfo/v1/ORVO.json";
    std::filesystem::remove(orvoList);

    for (const bool isForced : {false, true}) {
        SCOPED_TRACE(isForced ? "forced" : "not forced");
        if (isForced) {
            // A newer configuration, which the next start-up takes up.
            for (const auto& file : {shippedConfig, localConfig}) {
                auto config = contentOf(file);
                for (const auto& [from, to] :
                     {std::pair{R"(<Configuration version="1.0")", R"(<Configuration version="1.1")"},
                      {R"(<Data key="ForceMigration">false)", R"(<Data key="ForceMigration">true)"}})
                    config.replace(config.find(from), std::string_view(from).size(), to);
                writeFile(file, config);
            }
        }
        asUser(ann, [&] {
            auto state = KivoMigratedState::NotMigrated;
            const auto status =
                KivoMigrateOrvoExtensions("ORVA", "50.0", MigrationTrigger::AppLaunch, kSession, &state);
            EXPECT_EQ(status < 0, !isForced) << status;
            EXPECT_EQ(state, isForced ? KivoMigratedState::Migrated : KivoMigratedState::Failed);
            EXPECT_EQ(testing::Value(counts("pluginMigration"), Contains("forceMigration 0")), isForced);
        });
        EXPECT_THAT(mappings(userDB(ann)), IsEmpty()) << "the record of the folder is undone";
        EXPECT_THAT(mappings(systemDB), ElementsAre(isForced ? "machines|15|Disabled" : "machines|15|Enabled"));
        EXPECT_EQ(exists(orvoList), isForced);
    }
}

TEST_F(MigrationsTest, AMigrationStateThatCannotBeReadIsAFailure) {
    asUser(ann, [&] {
        auto state = KivoMigratedState::Failed;
        ASSERT_EQ(KivoSetOrvoMigrationState("ORVA", "49.0.0", &state), kSuccess);
        // Only the state's value raises an error when it is read.
        query(userDB(ann), "ALTER TABLE Tb_ConfigParam RENAME TO Kept; CREATE VIEW Tb_ConfigParam AS SELECT "
                           "ParamName, IIF(ParamName='MigrationStatus_ORVA', json('{'), ParamValue) AS ParamValue "
                           "FROM Kept");
        char version[32] = "";
        state = KivoMigratedState::Migrated;
        EXPECT_LT(KivoGetOrvoMigrationState("ORVA", version, &state), 0);
        EXPECT_EQ(state, KivoMigratedState::Migrated) << "the caller's state is left as it was";
        EXPECT_STREQ(version, "");
    });
}

TEST_F(MigrationsTest, TheCustomHookKeepsTheHighestVersionOfDuplicateRecords) {
    const Texts plugins{hylo("aaa", "2.0.0"), hylo("bbb", "10.0.0"), hylo("ccc", "1.0.0"), hylo("ddd"), hylo("eee")};
    asRoot([&] {
        for (const auto& plugin : plugins)
            ASSERT_EQ(install(plugin), kSuccess);
    });
    query(systemDB, "UPDATE Tb_ExtBasicInfo SET ExtIDInFile=CASE WHEN ExtName<'d' THEN 'same' ELSE '' END");
    inProcessOf(superuser, [&] {
        EXPECT_EQ(initDatabaseForCustomHook(1, &callbacks), kSuccess);
        EXPECT_THAT(counts("removeInconsistency"), ElementsAre("init ", "debug ", "debug ", "complete 2"));
        EXPECT_EQ(KivoTerminate(), kSuccess);
    });
    EXPECT_THAT(query(systemDB, "SELECT ExtName FROM Tb_ExtBasicInfo ORDER BY ExtName"),
                ElementsAre("bbb", "ddd", "eee"));
    EXPECT_THAT(listOf(at(""), "PT"), testing::AllOf(HasSubstr("bbb_10.0.0"), Not(HasSubstr("aaa_2.0.0"))));
}

TEST_F(MigrationsTest, APackagesMetadataMayFillTheBufferButNotMore) {
    asUser(ann, [&] {
        std::string buffer(4096, '#');
        unsigned long length = 0;
        const auto read = [&](unsigned long size) {
            buffer.assign(buffer.size(), '#');
            return KivoGetHyloMetadataFromFile(sketch.c_str(), size, buffer.data(), &length, kSession);
        };
        ASSERT_EQ(read(buffer.size()), kSuccess);
        const auto json = buffer.substr(0, buffer.find('\0'));
        EXPECT_THAT(json, testing::AllOf(HasSubstr("sketch"), testing::SizeIs(length)));
        EXPECT_EQ(read(json.size()), kSuccess);
        EXPECT_THAT(buffer, testing::StartsWith(json + '#'));
        EXPECT_EQ(read(json.size() - 1), kErrBufferTooSmall);
        EXPECT_EQ(length, json.size() - 1);
        EXPECT_EQ(buffer.front(), '#');
    });
}

}  // namespace

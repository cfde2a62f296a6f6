// The course of a run over a host's folder. What is recorded for one plug-in is tested with the extensions.
#include "files/FileUtils.h"
#include "products/ExtensionEngine.h"
#include "products/PluginTest.h"

namespace {

using namespace plugins;
using namespace support;

// Stores a plug-in under its folder's name, unless its manifest holds a status to fail with.
class ScriptedEngine : public ExtensionEngine {
    std::optional<KivoStatus> disable(ExtIdDbInfo, CKivoDisableCallback&, int) const override { return {}; }

    Result<FoundPlugin> readPlugin(const std::string& folder, bool, const std::string&) const override {
        CExtPavoInfo descriptor;
        descriptor.m_id = descriptor.m_name = utils::CFileUtils::getFileName(folder);
        const auto record = [=](const std::string&, int& extId) {
            MoroStatus result{std::stoi(contentOf(folder + "/manifest.json"))};
            if (!result.failed())
                extId = store(*catalogue().getProductBySapCode("ORVA"), {descriptor.m_id});
            return result;
        };
        return {kSuccess, {descriptor, record}};
    }
};

class PluginMigrationTest : public ProductTest {
protected:
    PluginMigrationTest() { setExtensionEngine(std::make_unique<ScriptedEngine>()); }

    void addPlugin(const std::string& name, KivoStatus status = kSuccess) const {
        writeFile(root + '/' + name + "/manifest.json", std::to_string(status));
    }

    KivoStatus run(bool isMigration) const {
        return orvo->updateDBFromFolderForProduct(false, UpdatePluginsInfoFileReason::OrvoMigration, isMigration,
                                                  MigrationTrigger::AppLaunch);
    }

    // Each event as its step, count and status.
    Rows steps(const std::string& type) const {
        Rows found;
        for (auto& event : events(type))
            found.push_back(event["event.subtype"] + ' ' + event["event.count"] + ' ' + event["event.error_code"]);
        return found;
    }

    static Rows recorded() { return rows("Tb_ExtBasicInfo", "ExtIDInFile"); }

    const std::string root = userCorvane + "/HYLO/Plugins/External";
    const std::string list = userCorvane + "/HYLO/PluginsInfo/v1/ORVO.json";
};

TEST_F(PluginMigrationTest, AFolderWithoutPluginsMarksNothing) {
    EXPECT_EQ(run(true), kSuccess);
    EXPECT_FALSE(exists(list));

    addPlugin("too/deep");
    EXPECT_EQ(run(true), kSuccess);
    EXPECT_EQ(steps("pluginMigration"), (Rows{"init 0 0", "complete 0 0"}));
    EXPECT_TRUE(exists(list));
    EXPECT_TRUE(orvo->isOrvoPluginMigrationRequired());
}

TEST_F(PluginMigrationTest, AMigrationPassesOverPluginsThatDoNotFit) {
    addPlugin("e");
    addPlugin("d", kErrPluginFolderNotFound);
    addPlugin("c", kErrDowngradeRefused);
    addPlugin("b", kErrNoSupportedProduct);
    addPlugin("a");
    EXPECT_EQ(run(true), kSuccess);
    EXPECT_EQ(recorded(), (Rows{"a", "e"}));
    EXPECT_EQ(steps("pluginMigration"), (Rows{"init 5 0", "complete 2 0"}));
    EXPECT_EQ(events("migration").at(1).at("event.error_code"), "-411");
    EXPECT_THAT(contentOf(list), testing::HasSubstr("Name of e"));
    EXPECT_FALSE(orvo->isOrvoPluginMigrationRequired());
}

TEST_F(PluginMigrationTest, AnyOtherFailureUndoesAMigrationButNotARecovery) {
    addPlugin("a");
    addPlugin("b", kErrCopyFailed);
    addPlugin("c");
    EXPECT_EQ(run(true), kErrCopyFailed);
    EXPECT_EQ(recorded(), Rows{});
    EXPECT_EQ(steps("pluginMigration"), (Rows{"init 3 0", "complete 1 -156"}));
    EXPECT_FALSE(exists(list));

    EXPECT_EQ(run(false), kSuccess);
    EXPECT_EQ(recorded(), (Rows{"a", "c"}));
    EXPECT_EQ(steps("migrateDB"), (Rows{"initDBRecovery 3 0", "completeDBRecovery 2 0"}));
    EXPECT_TRUE(orvo->isOrvoPluginMigrationRequired());
}

TEST_F(PluginMigrationTest, AFailedMarkOrCommitUndoesTheRunAndIsReported) {
    addPlugin("a");
    database().session(DbType::User)->execute("PRAGMA foreign_keys = ON");
    execute("CREATE TABLE Doom(Id REFERENCES Tb_ExtBasicInfo(ExtID) DEFERRABLE INITIALLY DEFERRED)");
    for (const std::string fault : {"SELECT RAISE(ABORT, 'no')", "INSERT INTO Doom VALUES(99)"}) {
        execute("CREATE TRIGGER Fault AFTER INSERT ON Tb_ConfigParam WHEN NEW.ParamValue='50.0.0' BEGIN " + fault +
                "; END");
        EXPECT_EQ(run(true), kErrDBException) << fault;
        EXPECT_EQ(recorded(), Rows{});
        EXPECT_EQ(steps("pluginMigration").back(), "complete 1 -503");
        EXPECT_TRUE(orvo->isOrvoPluginMigrationRequired());
        execute("DROP TRIGGER Fault");
    }
}

TEST_F(PluginMigrationTest, OnlyAnOrvoHostOfTheCommonFolderMigratesAndANewerOneTriesAgain) {
    EXPECT_FALSE(painter->isOrvoPluginMigrationRequired());
    EXPECT_FALSE(addProduct(kOldOrvo)->isOrvoPluginMigrationRequired());

    ASSERT_EQ(database().setMigratedState("ORVA", KivoMigratedState::Failed), kSuccess);
    for (const auto& [version, isRequired] : {std::pair("49.0.0", true), {"50.0.0", false}}) {
        ASSERT_EQ(database().setMigratedVersion("ORVA", version), kSuccess);
        EXPECT_EQ(orvo->isOrvoPluginMigrationRequired(), isRequired);
    }
    execute("DROP TABLE Tb_ConfigParam");
    EXPECT_TRUE(orvo->isOrvoPluginMigrationRequired());
}

}  // namespace

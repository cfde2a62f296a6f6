/*
 * Checks how extensions are switched on and off, by the enable and disable calls, the state call
 * and a host's load report, and what each leaves behind. A case installs packages, makes the call
 * as ann, then compares its status with the database rows, the host's PluginsInfo list, the events
 * sent or the files on disk. The bodies share no memory, so a case that goes on in another body
 * looks its plug-in up again by name. Several cases break the list, a table or the helper first,
 * to show how a call fails.
 */
#include <filesystem>
#include <thread>

#include "support/LogFiles.h"
#include "system/PackageTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

class StatesTest : public PackageTest {
protected:
    // The path goes through as given, so a case can pass a bare folder name, a full path or null.
    // The default version belongs to an installed product, while "9.0" ends in
    // kErrProductNotFound.
    static KivoStatus reportLoaded(const char* path, const char* version = "25.2.0") {
        return KivoSetExtensionStateForProduct("report", "PNTR", version, path, kSession, HostLoadResponse::Loaded);
    }

    // This is ann's own list. A plug-in that root installs for all users is listed under the same
    // path below the machine's root instead.
    const std::string paintersList = ann.home + "/Library/Application Support/Corvane/HYLO/PluginsInfo/v1/PT.json";
};

TEST_F(StatesTest, HylosSwitchTellsTheHostAndRefusesOtherKinds) {
    const auto plugin = hylo();
    const auto panel = fenn();
    asUser(ann, [&] {
        ASSERT_EQ(install(plugin), kSuccess);
        EXPECT_EQ(KivoSetExtensionState(&handle, ExtensionState::Disabled), kSuccess);
        EXPECT_EQ(stateOf(handle), ExtensionState::Disabled);
        EXPECT_THAT(contentOf(paintersList), HasSubstr("\"disabled\""));

        // The panel has a record, yet the state call answers as if it had none, and its state must
        // stay Enabled.
        ASSERT_EQ(install(panel), kSuccess);
        EXPECT_EQ(KivoSetExtensionState(&handle, ExtensionState::Disabled), kErrExtensionNotFound);
        EXPECT_EQ(stateOf(handle), ExtensionState::Enabled);
    });
}

TEST_F(StatesTest, AHelperThatFallsSilentCostsOneCallAndLeavesTheLockToOthers) {
    asRoot([&] { ASSERT_EQ(install(hylo()), kSuccess); });
    // The helper writes over root's list of the host for nobody; so the first switch makes one of ann's.
    std::filesystem::remove(at("/Library/Application Support/Corvane/HYLO/PluginsInfo/v1/PT.json"));
    // Root installed the plug-in in another process, so each switch finds its handle by name and
    // checks that it is the machine's record and not one of ann's.
    const auto switchMachinesPlugin = [](ExtensionState state) {
        ExtIdDbInfo found = kEmptyHandle;
        EXPECT_EQ(KivoGetExtensionHandleByName("sketch", &found), kSuccess);
        EXPECT_TRUE(found.isSystem);
        return KivoSetExtensionState(&found, state);
    };

    // This file is the signal between the two children, which share nothing else that the test
    // could wait on.
    const auto inCall = at("/tmp/in call");
    // The alarm ends a child whose call never returns, so that a lock held forever cannot keep the
    // test waiting.
    ChildProcess silenced([&] {
        ::alarm(60);
        asUser(ann, [&] {
            // This switch still has its helper. It leaves Disabled in the record, which the failed
            // enable below must not change.
            ASSERT_EQ(switchMachinesPlugin(ExtensionState::Disabled), kSuccess);
            launcher.stopHelper();
            writeFile(inCall);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(switchMachinesPlugin(ExtensionState::Enabled), kErrHelperUnavailable);
            // The limit covers the one call only, and a steady clock keeps a change of the system
            // time out of it.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        });
    });
    ChildProcess lister([&] {
        ::alarm(60);
        while (!exists(inCall))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        asUser(ann, [] {
            unsigned long count = 0;
            EXPECT_EQ(KivoGetCountOfExtensions(&count), kSuccess);
            // Ann installed nothing herself, so the one extension counted is root's.
            EXPECT_EQ(count, 1u);
        });
    });
    silenced.wait();
    lister.wait();
    // Both children have ended by now, so the row is final: still Disabled from the first switch,
    // as the enable failed.
    EXPECT_THAT(query(systemDB, "SELECT State FROM Tb_ExtProductMap"), ElementsAre("Disabled"));
}

TEST_F(StatesTest, AnEnableOrDisableOfAPluginRewritesItsHostsList) {
    const auto plugin = hylo();
    asUser(ann, [&] {
        ASSERT_EQ(install(plugin), kSuccess);
        EXPECT_EQ(disable(handle), kSuccess);
        EXPECT_THAT(contentOf(paintersList), HasSubstr("\"status\":\"disabled\""));
        EXPECT_EQ(enable(handle), kSuccess);
        EXPECT_THAT(contentOf(paintersList), HasSubstr("\"status\":\"enabled\""));
    });
}

// A switch to the state that is set already changes nothing: no list is written, no event is sent and no helper is
// launched, so a folder that stands where the list goes costs it nothing. Her own plug-in, and root's for all users,
// through the enable and the disable and through the state call.
TEST_F(StatesTest, ASwitchToTheStateThatIsSetAlreadyDoesNothing) {
    const auto machines = hylo("machines");
    const auto own = hylo();
    asRoot([&] { ASSERT_EQ(install(machines), kSuccess); });
    asUser(ann, [&] { ASSERT_EQ(install(own), kSuccess); });
    const auto machinesList = at("/Library/Application Support/Corvane/HYLO/PluginsInfo/v1/PT.json");
    // Every call runs in a new process, so the handle is fetched by name each time. The last flag
    // chooses between the state call and the enable or disable call, which must behave alike here.
    const auto switched = [](const char* name, bool isEnabled, bool isStateCall) {
        auto found = kEmptyHandle;
        EXPECT_EQ(KivoGetExtensionHandleByName(name, &found), kSuccess);
        if (isStateCall)
            return KivoSetExtensionState(&found, isEnabled ? ExtensionState::Enabled : ExtensionState::Disabled);
        return isEnabled ? KivoEnableExtension(found, nullptr) : KivoDisableExtension(found, nullptr);
    };
    // Two plug-ins, two states and two kinds of call make eight rounds. Only the first pair names
    // its type, from which the second takes its own.
    for (const auto& plugin : {std::pair{"sketch", paintersList}, {"machines", machinesList}}) {
        const char* const name = plugin.first;
        const auto& list = plugin.second;
        for (const bool isEnabled : {true, false}) {
            // Both plug-ins are enabled once installed, so the enabled rounds come first. This one
            // real disable then makes the later calls repeats; the list is an ordinary file again
            // by then, left by the last step of the enabled rounds.
            if (!isEnabled)
                asUser(ann, [&] { ASSERT_EQ(switched(name, false, false), kSuccess); });
            for (const bool isStateCall : {false, true}) {
                SCOPED_TRACE(std::string(name) + (isEnabled ? " enabled" : " disabled") +
                             (isStateCall ? " by the state call" : ""));
                // The list may be gone already, after the round before, and removing nothing is no
                // error.
                std::filesystem::remove(list);
                makeFolder(list);
                for (int time = 0; time < 2; ++time) {
                    asUser(ann, [&] {
                        // Both counts are taken after the start-up, so only the switch itself can
                        // raise them.
                        const int launches = launcher.launchCount();
                        const auto sent = events("pluginsInfoGeneration").size();
                        EXPECT_EQ(switched(name, isEnabled, isStateCall), kSuccess);
                        EXPECT_EQ(launcher.launchCount(), launches);
                        EXPECT_EQ(events("pluginsInfoGeneration").size(), sent);
                    });
                }
                EXPECT_TRUE(std::filesystem::is_directory(list));
                // An empty folder can be removed like a file, but one with content makes this
                // throw, so it also shows that nothing was put inside.
                std::filesystem::remove(list);
                if (!isStateCall)
                    continue;
                // The repeat of a state call that a kill cut short before its list finds the list out of step.
                writeFile(list, R"({"plugins":[]})");
                // The record holds the wanted state already, but the list names no plug-in, so
                // here the call must write it again.
                asUser(ann, [&] { EXPECT_EQ(switched(name, isEnabled, true), kSuccess); });
                EXPECT_THAT(contentOf(list), HasSubstr(isEnabled ? "\"enabled\"" : "\"disabled\""));
            }
        }
    }
}

// Where those that require an extension cannot be read, its disable and its removal fail before any change, and their
// logs name the walk that failed.
TEST_F(StatesTest, AWalkOverDependentsThatCannotBeReadFailsTheCallBeforeAnyChange) {
    const auto path = tarn({});
    const auto log = userMoro(ann, "Log/DAVU.log");
    asUser(ann, [&] {
        ASSERT_EQ(install(path), kSuccess);
        // Without the table neither walk can read the dependents, though the extension's own
        // record is still whole.
        query(userDB(ann), "DROP TABLE Tb_ExtDependency");
        EXPECT_LT(disable(handle), 0);
        EXPECT_LT(remove(handle), 0);
        EXPECT_EQ(stateOf(handle), ExtensionState::Enabled);
    });
    // The one payload still on disk shows that the failed removal took no files.
    EXPECT_THAT(payloads(), testing::SizeIs(1));
    for (const char* walk :
         {"disableRecursiveImpl: getAllDependentExtIdList", "uninstallRecursiveImpl: getAllDependency"})
        EXPECT_THAT(logLinesOf(log), Contains(HasSubstr(std::string("CExtensionBase::") + walk + "() failed")));
}

TEST_F(StatesTest, AHandleWhoseExtensionAnotherProcessRemovedIsNotFound) {
    const auto plugin = hylo();
    asUser(ann, [&] {
        ASSERT_EQ(install(plugin), kSuccess);
        ExtIdDbInfo found = kEmptyHandle;
        ASSERT_EQ(KivoGetExtensionHandleByName("sketch", &found), kSuccess);
        // The removal has ended before the next call, while this process still holds the handle it
        // got earlier.
        ChildProcess([&] { EXPECT_EQ(remove(found), kSuccess); }).wait();
        EXPECT_EQ(enable(found), kErrExtensionNotFound);
        EXPECT_EQ(disable(found), kErrExtensionNotFound);
        EXPECT_EQ(KivoSetExtensionState(&found, ExtensionState::Disabled), kErrExtensionNotFound);
        EXPECT_EQ(remove(found), kErrExtensionNotFound);
    });
}

TEST_F(StatesTest, AnOrvoPluginCannotBeSwitchedBeforeTheMigration) {
    const auto plugin = hylo("sketch", "1.0.0", "ORVO");
    asUser(ann, [&] {
        ASSERT_EQ(install(plugin), kSuccess);
        EXPECT_EQ(KivoSetExtensionState(&handle, ExtensionState::Disabled), kErrOrvoMigrationPending);
        EXPECT_EQ(stateOf(handle), ExtensionState::Enabled);
        // The row is added while the library is running, and the same call succeeds without a new
        // start-up.
        query(userDB(ann), "INSERT INTO Tb_ConfigParam VALUES ('MigrationStatus_ORVAPR', '1')");
        EXPECT_EQ(KivoSetExtensionState(&handle, ExtensionState::Disabled), kSuccess);
    });
}

TEST_F(StatesTest, ALoadReportEnablesThePluginOfThatFolder) {
    // Sketch is installed last, so its row has the higher ExtID and handle refers to it after the
    // loop.
    const Texts plugins{hylo("other"), hylo()};
    asUser(ann, [&] {
        for (const auto& plugin : plugins) {
            ASSERT_EQ(install(plugin), kSuccess);
            ASSERT_EQ(KivoSetExtensionState(&handle, ExtensionState::Disabled), kSuccess);
        }
        EXPECT_EQ(reportLoaded("sketch_1.0.0", "9.0"), kErrProductNotFound);
        // The folder name is compared with its case: "Sketch_1.0.0" finds nothing, "sketch_1.0.0"
        // does. The folders before it do not matter.
        EXPECT_EQ(reportLoaded("/any/Sketch_1.0.0"), kErrNoExtensionWaiting);
        EXPECT_EQ(reportLoaded("/any/sketch_1.0.0"), kSuccess);
        EXPECT_THAT(query(userDB(ann), "SELECT State FROM Tb_ExtProductMap ORDER BY ExtID"),
                    ElementsAre("Disabled", "Enabled"));
        EXPECT_THAT(contentOf(paintersList), HasSubstr("\"enabled\""));
        EXPECT_THAT(events("install"), testing::Contains(testing::Contains(testing::Pair("content.name", "sketch"))));

        std::filesystem::remove(paintersList);
        // A file below the list's path turns that path into a folder with content, so no list can
        // be put there.
        writeFile(paintersList + "/in the way");
        EXPECT_LT(reportLoaded("other_1.0.0"), 0);
        // The load report enabled sketch, so this is a real change that needs the list, not a
        // repeat that would succeed.
        EXPECT_LT(KivoSetExtensionState(&handle, ExtensionState::Disabled), 0);
    });
}

TEST_F(StatesTest, AHandleWithoutARecordAndAMissingPointerAreRefused) {
    asUser(ann, [&] {
        // Ann has installed nothing, so no record has this number. The switches then report a
        // missing extension, but the two reads report a missing database.
        const ExtIdDbInfo none{false, 99};
        // These start values would not come from a read of this handle, so they show what a
        // failure does to the output: the state is left alone, while the status is set to -1.
        auto state = ExtensionState::Uninstalling;
        std::int32_t isEnabled = 7;
        EXPECT_EQ(enable(none), kErrExtensionNotFound);
        EXPECT_EQ(disable(none), kErrExtensionNotFound);
        EXPECT_EQ(KivoSetExtensionState(&none, ExtensionState::Enabled), kErrExtensionNotFound);
        EXPECT_EQ(KivoGetExtensionState(&none, &state), kErrDBNotFound);
        EXPECT_EQ(state, ExtensionState::Uninstalling);
        EXPECT_EQ(KivoGetExtensionStatus(none, "No such product", &isEnabled), kErrDBNotFound);
        EXPECT_EQ(isEnabled, -1);

        // The same handle gave kErrDBNotFound above, so the pointer is checked before the database
        // is sought.
        EXPECT_EQ(KivoGetExtensionStatus(none, "Corvane Painter", nullptr), kErrMissingArgument);
        EXPECT_EQ(KivoGetExtensionState(&none, nullptr), kErrMissingArgument);
        EXPECT_EQ(KivoSetExtensionState(nullptr, ExtensionState::Enabled), kErrMissingArgument);
        EXPECT_EQ(reportLoaded(nullptr), kErrMissingArgument);
    });
}

TEST_F(StatesTest, RecordsCanBeDisabledAndMovedWithoutTouchingFiles) {
    const auto path = tarn({});
    asUser(ann, [&] {
        ASSERT_EQ(install(path), kSuccess);
        // The product's number is read from the row that the install made, so the test does not
        // depend on how numbers are given out.
        const int painter = std::stoi(query(userDB(ann), "SELECT ProdID FROM Tb_ExtProductMap").at(0));
        EXPECT_EQ(disableExtensionByExtHandleAndProdId(handle.extID, painter), kSuccess);
        EXPECT_EQ(migrateExtensionsOnOrvoUpdate(painter, 77), kSuccess);
        // The row moves to product 77 and keeps its state; a single row shows that it was changed
        // and not copied.
        EXPECT_THAT(query(userDB(ann), "SELECT ProdID, State FROM Tb_ExtProductMap"), ElementsAre("77|Disabled"));
        EXPECT_THAT(payloads(), testing::SizeIs(1));
    });
}

}  // namespace

// What the manager's other work asks of the roads; what a host asks is among the system tests.
#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "manager/ExtensionManager.h"
#include "manager/InstallRoad.h"
#include "manager/StateRoads.h"
#include "manager/migrations/PendingWork.h"
#include "support/Applications.h"
#include "support/ProductTest.h"
#include "support/Zip.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using enum ExtensionState;

// install() puts a package in through InstallRoad, and the handle it returns leads to the record
// that StateRoads then changes.
class RoadsTest : public ProductTest {
protected:
    // Runs before the destructor of ProductTest, so the manager ends while what the base class set
    // up still exists.
    ~RoadsTest() override { CExtensionManager::terminate(); }

    // Each call writes to the same path, so a later package replaces the earlier one. The CDATA
    // section lets the agreement hold markup. The file goes to Painter's user folder, where
    // brushFile looks for it.
    static std::string brushes(const std::string& agreement = "") {
        const auto descriptor =
            "<velmor-extension name='Brushes' version='1.0'><products><product name='Painter' version='25'/></products>"
            "<files><file source='a' destination='$painter_user'/></files><license-agreement><![CDATA[" +
            agreement + "]]></license-agreement></velmor-extension>";
        return writeZip(at("/Users/Shared/brushes.tarn"), {{"package.pavo", descriptor}, {"a"}});
    }

    // The manifest names its host by PT, the code that also names Painter's list file, and not by
    // the PNTR of a specifier.
    static std::string plugin(const std::string& id) {
        const auto manifest = R"({"id":")" + id + R"(","name":"Sketch","version":"1.0.0","manifestVersion":6,)" +
                              R"("host":{"app":"PT","minVersion":"25.0"}})";
        return writeZip(at("/Users/Shared/plugin.hlox"), {{"manifest.json", manifest}});
    }

    // A failed install is noted without ending the test, as EXPECT_EQ is not fatal, and the caller
    // gets kEmptyHandle if no handle was set.
    static ExtIdDbInfo install(const std::string& path) {
        InstallFindings findings;
        EXPECT_EQ(InstallRoad::installExtension({path, "Test"}, findings).status, kSuccess);
        return findings.handle.value_or(kEmptyHandle);
    }

    static ExtensionState stateOf(ExtIdDbInfo handle) { return StateRoads::getExtensionStateByExtID(handle).value; }

    const std::string brushFile = userCorvane + "/Painter 25/a";
};

TEST_F(RoadsTest, TellsWhetherAPackageBringsAnotherAgreement) {
    const int extId = install(brushes("Be kind")).extID;
    EXPECT_EQ(InstallRoad::validateEULAUpdated(brushes("Be kind"), extId), (Result<bool>{kSuccess, false}));
    // One capital letter is enough to make it another agreement.
    EXPECT_EQ(InstallRoad::validateEULAUpdated(brushes("Be Kind"), extId), (Result<bool>{kSuccess, true}));
    // The file exists, but a Hylo package is not a type that can be asked about its agreement.
    EXPECT_EQ(InstallRoad::validateEULAUpdated(plugin("sketch"), extId), (Result<bool>{kErrUnknownPackageType, false}));
    EXPECT_EQ(InstallRoad::validateEULAUpdated(at("/none.tarn"), extId), (Result<bool>{kErrPathNotFound, false}));
}

TEST_F(RoadsTest, AnExceptionEndsInAStatusWithItsText) {
    KivoInstallExtensionCallback callback{};
    // Thrown from inside the install, the exception must not reach the caller. Its text ends up in
    // the status message, after a prefix.
    callback.progress = [](void*, KivoUpdateProgressEvent, int) { throw std::runtime_error("full"); };
    EXPECT_EQ(InstallRoad::installExtension({brushes(), "Test", &callback}),
              (MoroStatus{kErrStdException, 0, "std::exception : full"}));
}

TEST_F(RoadsTest, LaterPassesOfAnInstallForAllReuseTheValidatedFolder) {
    take(Road::Root);
    const auto path = brushes();
    const auto bobsCorvane = makeFolder(bob.home + "/Library/Application Support/Corvane");
    std::string unpacked;
    {
        // One object serves all passes. The first validates and unpacks, and the later ones must
        // use the same folder again.
        AllUsersInstall forAll;
        InstallFindings findings;
        for (const auto& user : context().m_machineUsersInfo) {
            forAll.user = user;
            EXPECT_EQ(InstallRoad::installExtension({.packagePath = path, .installSource = "Test", .forAll = &forAll},
                                                    findings)
                          .status,
                      kSuccess);
            EXPECT_TRUE(forAll.flags.isValidated);
            if (unpacked.empty())
                unpacked = forAll.folder.path();
            EXPECT_EQ(forAll.folder.path(), unpacked);
        }
    }
    EXPECT_TRUE(exists(bobsCorvane + "/Painter 25/a"));
    // The unpacked folder belongs to forAll and goes with it at the end of the block, which is why
    // its path was kept outside.
    EXPECT_FALSE(exists(unpacked));
}

TEST_F(RoadsTest, SigningOutTakesAPluginsDataAndAnExtensionsFiles) {
    const auto sketch = install(plugin("sketch"));
    const auto data = writeFile(painter->getHyloPluginDataFolder("sketch", "").value + "/notes");
    const auto othersData = writeFile(painter->getHyloPluginDataFolder("other", "").value + "/notes");
    std::set<int> products;
    // Plain Disabled keeps the data; DisabledSignOut deletes it, even for a plug-in that is
    // already off.
    EXPECT_EQ(StateRoads::enableOrDisableExtension(sketch, Disabled, products, kAnnInUserDB), kSuccess);
    EXPECT_TRUE(exists(data));
    EXPECT_EQ(StateRoads::enableOrDisableExtension(sketch, DisabledSignOut, products, kAnnInUserDB), kSuccess);
    EXPECT_FALSE(exists(data));
    EXPECT_EQ(products, std::set{painter->m_id});
    // Each of these would lead from the plug-in's own folder to the one above it or to a
    // neighbour, so they are refused.
    for (const char* id : {"", "..", "../other"})
        EXPECT_EQ(StateRoads::cleanUpPluginDataFolder(id, painter->m_id), kErrInvalidPath);
    EXPECT_TRUE(exists(othersData));

    const auto pavo = install(brushes());
    EXPECT_EQ(StateRoads::enableOrDisableExtension(pavo, DisabledSignOut, products, kAnnInUserDB), kSuccess);
    EXPECT_EQ(stateOf(pavo), DisabledSignOut);
    EXPECT_FALSE(exists(brushFile));
    // A status above kSuccess passes too. Enabling also has to put back the file that signing out
    // removed.
    EXPECT_GE(StateRoads::enableOrDisableExtension(pavo, Enabled, products, kAnnInUserDB), kSuccess);
    EXPECT_TRUE(exists(brushFile));
}

TEST_F(RoadsTest, ParksAndRemovesAListAndCountsTheSuccesses) {
    const auto switchedOff = install(plugin("off"));
    const auto sketch = install(plugin("sketch"));
    const auto pavo = install(brushes());
    ASSERT_EQ(StateRoads::setExtensionStateAndUpdatePluginsInfoFile(switchedOff, Disabled, false), kSuccess);
    // The first entry names id 99, which no install here returned, so it can be neither parked nor
    // removed.
    const PluginList plugins{{{false, 99}, ExtensionType::Pavo},
                             {switchedOff, ExtensionType::Hylo},
                             {sketch, ExtensionType::Hylo},
                             {pavo, ExtensionType::Pavo}};

    // Only sketch and pavo count. The plug-in that was already off keeps Disabled, and the unknown
    // id does not stop the rest.
    EXPECT_EQ(StateRoads::updatePluginsState(plugins, DisabledUninstall), 2);
    EXPECT_EQ(stateOf(switchedOff), Disabled);
    EXPECT_EQ(stateOf(sketch), DisabledUninstall);
    EXPECT_EQ(stateOf(pavo), DisabledUninstall);
    EXPECT_EQ(StateRoads::uninstallPlugins(plugins), 3);
    EXPECT_THAT(rows(DbType::User, "Tb_ExtBasicInfo"), testing::IsEmpty());
}

TEST_F(RoadsTest, RewritesTheListOfAStoredProductOnly) {
    const auto list = userCorvane + "/HYLO/PluginsInfo/v1/PT.json";
    EXPECT_EQ(StateRoads::refreshPluginsInfoFile("PNTR-1.0.0"), kErrProductNotFound);
    context().m_isProductTableUpToDate = false;
    EXPECT_EQ(StateRoads::refreshPluginsInfoFile(painter->m_specifier), kSuccess);
    EXPECT_TRUE(exists(list));
    orvo->m_version = "51.0.0";
    EXPECT_EQ(StateRoads::refreshPluginsInfoFile(orvo->m_specifier), kErrProductNotFound);
}

// Two versions of one host share their list, and a product that has left the list is no failure of the switch.
TEST_F(RoadsTest, ASwitchRewritesEachHostsListOnce) {
    const auto sketch = install(plugin("sketch"));
    // Product 20 has the host code PT, so it shares the list PT.json with the Painter of the
    // fixture.
    addProduct({20, "Painter", "PNTR", "26.0.0", {{"hylohostcode", "PT"}}});
    execute(DbType::User,
            "INSERT INTO Tb_ExtProductMap(ExtID, ProdID, State) VALUES(?, 20, 'Enabled'), (?, 99, 'Enabled')",
            {sketch.extID, sketch.extID});
    const auto rewrites = [&] {
        return std::ranges::count(events("pluginsInfoGeneration"), "init",
                                  [](auto& event) { return event["event.subtype"]; });
    };
    // The install may already have written the list, so only the difference counts.
    const auto before = rewrites();

    EXPECT_EQ(StateRoads::setExtensionStateAndUpdatePluginsInfoFile(sketch, Disabled, false), kSuccess);
    EXPECT_EQ(rewrites() - before, 1);
    // All three mappings change, even that of product 99, for which no product was added.
    EXPECT_EQ(rows(DbType::User, "Tb_ExtProductMap", "ProdID, State"),
              (Rows{std::to_string(painter->m_id) + "|Disabled", "20|Disabled", "99|Disabled"}));
}

// Versions are compared by their numbers, so a "10.0" is not older than "5.3.0".
TEST_F(RoadsTest, TheApplicationManagerIsUpToDateFromVersion5_3) {
    // The empty version stands for an application that is not installed, since the loop then
    // passes an empty list.
    const std::pair<const char*, KivoStatus> cases[] = {
        {"5.2.9", kErrHubroNotUpdated}, {"5.3.0", kSuccess}, {"10.0", kSuccess}, {"", kErrHubroNotUpdated}};
    for (const auto& [version, expected] : cases) {
        setApplications(*version ? std::vector<Application>{{"Hubro", "WHLC", version}} : std::vector<Application>{});
        EXPECT_EQ(PendingWork::isHubroUpdated(), expected) << version;
    }
}

}  // namespace

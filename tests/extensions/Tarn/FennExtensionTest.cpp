/*
 * Takes one panel package through install, update, disable, enable and uninstall, and compares
 * what lies in the extension folders of the oldest and the latest suite with the expected tree,
 * and the system database with the expected records. Within a test each step starts from what the
 * last one left, and the shared handle names the extension that the later calls act on, so the
 * order of steps is part of the check. The other tests cover refusals: too little room, unusable
 * names, missing records and a hash that does not match.
 */
#include <sys/mount.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>

#include "TarnTest.h"
#include "extensions/Tarn/FennExtension.h"
#include "integrity/HashCalculator.h"
#include "integrity/HashManager.h"
#include "integrity/NetworkService.h"
#include "network/NetworkManager.h"
#include "support/Servers.h"

namespace engine {
namespace {

using namespace testing;

class FennExtensionTest : public TarnTest {
protected:
    // Without entries the panel must be gone.
    void expectInBothSuites(const std::string& version, const Rows& entries) const {
        for (const auto& folder : {oldest, latest}) {
            // ASSERT_EQ returns from this helper only, so after a missing panel the calling test
            // still runs on.
            ASSERT_EQ(exists(folder + "/my.panel"), !entries.empty()) << folder;
            if (entries.empty())
                continue;
            EXPECT_EQ(treeOf(folder + "/my.panel"), entries);
            EXPECT_EQ(contentOf(folder + "/my.panel/index.html"), version);
        }
    }

    const std::string oldest = getPublicFennExtensionFolder(kOldestSuite);
    const std::string latest = getPublicFennExtensionFolder(kLatestSuite);
    // The whole tree of a panel built without extra files; folders end in a slash.
    const Rows bare{"FXRS/", "FXRS/manifest.xml", "index.html"};
};

TEST_F(FennExtensionTest, FilesAndRowsFollowEachOperation) {
    ASSERT_EQ(install(panel("1.0", {{"old.js"}})), kSuccess);
    expectInBothSuites("1.0", {"FXRS/", "FXRS/manifest.xml", "index.html", "old.js"});
    EXPECT_THAT(rows(DbType::System, "Tb_ExtBasicInfo", "SpecialType, ExtDestType"), ElementsAre("3|0"));
    // One package gives two rows, one for each suite, with the oldest suite first.
    EXPECT_THAT(rows(DbType::System, "Tb_FilePath", "FileSrc, FilePath"),
                ElementsAre("my.panel.tarn|" + oldest + "/my.panel", "my.panel.tarn|" + latest + "/my.panel"));

    // The tree is compared exactly, so an old.js left over from 1.0 would fail here.
    ASSERT_EQ(install(panel("2.0")), kSuccess);
    expectInBothSuites("2.0", bare);

    ASSERT_EQ(disable(handle), kSuccess);
    expectInBothSuites("", {});
    // An update of a disabled panel places no files and leaves it disabled; the later enable
    // brings out 3.0, not 2.0.
    ASSERT_EQ(install(panel("3.0")), kSuccess);
    expectInBothSuites("", {});
    EXPECT_EQ(stateOf(handle), ExtensionState::Disabled);

    // This removes only an empty folder and throws otherwise, so it must follow the disable.
    // Enable then has to make the folder again.
    std::filesystem::remove(oldest);
    ASSERT_EQ(enable(handle), kSuccess);
    expectInBothSuites("3.0", bare);

    ASSERT_EQ(disable(handle), kSuccess);
    // Unlike the update from 2.0 to 3.0 above, installing the version that is already there
    // enables a disabled panel.
    ASSERT_EQ(install(panel("3.0")), kSuccess);
    expectInBothSuites("3.0", bare);
    EXPECT_EQ(stateOf(handle), ExtensionState::Enabled);

    const auto neighbour = writeFile(latest + "/other/index.html");
    ASSERT_EQ(uninstall(handle), kSuccess);
    expectInBothSuites("", {});
    EXPECT_TRUE(exists(neighbour));
    expectNoRecords(DbType::System);
}

// The room is known before anything of the old version is taken out, where a kill would leave it out.
TEST_F(FennExtensionTest, AnUpdateThatDoesNotFitLeavesTheOldPanelWhole) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can mount a small file system";
    if (::mount("tmpfs", makeFolder(latest).c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "this machine lets no one mount a file system";
    // Unmounts on every way out from here, a failed ASSERT included. The pointer is into the
    // fixture's own string, which outlives the test body.
    const std::unique_ptr<const char, int (*)(const char*)> unmount(latest.c_str(), ::umount);
    ASSERT_EQ(install(panel("1.0", {{"big.bin", std::string(64 * 1024, 'x')}})), kSuccess);
    // The 200 KiB would fit into 256 KiB alone, but not beside the old 64 KiB, which makes 264.
    const auto larger = panel("2.0", {{"big.bin", std::string(200 * 1024, 'x')}});

    describe("stop-at", "earlier-version-taken-out");
    const int ended = waitStatusOf(superuser, [&] { install(larger); });
    // A normal exit shows that the install was refused before it reached the stop point; one ended
    // by a signal fails here.
    EXPECT_TRUE(WIFEXITED(ended)) << "ended with " << ended;
    describe("stop-at", "nowhere");
    EXPECT_EQ(install(larger), kErrNotEnoughSpace);
    expectInBothSuites("1.0", {"FXRS/", "FXRS/manifest.xml", "big.bin", "index.html"});
}

TEST_F(FennExtensionTest, ANameThatIsNoFolderNameChangesNothing) {
    ASSERT_EQ(install(panel("1.0")), kSuccess);
    const auto before = treeOf(systemCorvane);
    // These climb out, name the folder itself or hold a separator, two of them only once their
    // blanks are dropped.
    for (const std::string name : {"..", " . ", "../extensions", "a/b", " "}) {
        CFennExtension extension(CExtPavoInfo(name, "2.0", {}));
        UpdateInfo info;
        EXPECT_EQ(extension.install({.unzippedFolder = makeFolder(at("/tmp/panel"))}, info).status,
                  kErrInvalidDestination)
            << name;
    }
    EXPECT_EQ(treeOf(systemCorvane), before);
}

TEST_F(FennExtensionTest, APanelWithoutRecordsCannotBeEnabled) {
    ASSERT_EQ(install(panel("1.0")), kSuccess);
    ASSERT_EQ(disable(handle), kSuccess);
    // Enable works from these records, so without them it must fail rather than report success
    // with nothing placed.
    execute(DbType::System, "DELETE FROM Tb_ExtFileMap");
    EXPECT_EQ(enable(handle), kErrNoInstalledFiles);
}

TEST_F(FennExtensionTest, ItsFolderIsCheckedAgainstThePublishedHash) {
    ASSERT_EQ(install(panel("1.0")), kSuccess);
    const auto extension = CExtensionFactory::createExtension(handle);
    const auto folder = latest + "/my.panel";
    // Hashed before the manifest is changed below, so the server publishes the hash of the files
    // as installed.
    const auto published = utils::CHashCalculator::computeShaHashAllFiles(folder).first.hash;
    const support::WebServer server(
        [&](const std::string&) { return support::httpAnswer(200, R"({"fileHash":"sha256.)" + published + "\"}"); });
    const auto client = std::make_shared<CNetworkManager>(server.address());
    client->setSigraCredentials({"token"});
    client->setHeadApiResponse({{"public-extension-hash", server.address() + "/hash"}});
    HashManager services;
    services.addService(ServiceEnum::Network, std::make_shared<NetworkService>(client));

    const auto expected = extension->getOriginalHash(&services).hash;
    // The server gives the same answer to any request, so only this line checks that the right
    // panel and version were asked for.
    EXPECT_THAT(server.requests().at(0), testing::StartsWith("GET /hash?pluginId=my.panel&versionString=1.0"));
    EXPECT_EQ(extension->validateAllFilesHash(expected, folder).first.status, kSuccess);

    support::writeFile(folder + "/FXRS/manifest.xml", "tampered");
    const auto [result, count] = extension->validateAllFilesHash(expected, folder);
    EXPECT_EQ(result.status, kErrHashMismatch);
    // Both files are counted, index.html and the manifest, but not the folder FXRS.
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(extension->getOriginalHash(nullptr).status.failed());
}

}  // namespace
}  // namespace engine

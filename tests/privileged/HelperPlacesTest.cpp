// What an ordinary user's process may hand to the helper, which acts with the superuser's rights.
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "foundation/ReturnData.h"
#include "platform/Folders.h"
#include "support/HelperTest.h"
#include "support/OutsideFolder.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;

class HelperPlacesTest : public HelperTest {
protected:
    void SetUp() override { SKIP_UNLESS_ROOT(); }

    struct Account {
        std::string file;
        std::string content;
        mode_t mode;
    };

    // Another account's file, as its owner made it.
    Account bobsFile() const {
        const auto file = writeFile(bob.home + "/Library/kept", "bob's", 0600);
        EXPECT_EQ(::chown(file.c_str(), bob.uid, bob.uid), 0);
        return {file, contentOf(file), modeOf(file)};
    }

    static void expectUnchanged(const Account& account) {
        EXPECT_EQ(contentOf(account.file), account.content);
        EXPECT_EQ(modeOf(account.file), account.mode);
    }

    const std::string lumoConfig = CLibraryContext::getInstance().m_lumoConfigFolderPath;  // open to all users
    const OutsideFolder outside;
};

TEST_F(HelperPlacesTest, IsNotAskedOutsideItsPlacesNorThroughALink) {
    const auto bobs = bobsFile();
    runAs(ann, [&] {
        const auto own = writeFile(platform::temporaryFolder() + "own");
        makeLink(lumoConfig + "/way", bob.home + "/Library");
        makeLink(lumoConfig + "/item", bobs.file);
        makeLink(lumoConfig + "/out", outside.path);

        const std::vector<std::pair<std::string, std::function<KivoStatus()>>> refused{
            {"another account's file", [&] { return client().deleteFile(bobs.file); }},
            {"a question in another home", [&] { return client().exist(bobs.file); }},
            {"outside the root", [&] { return client().deleteFile(outside.file); }},
            {"a question outside the root", [&] { return client().isFile(outside.file); }},
            {"a way back up", [&] { return client().makeDir(at("/Library/Application Support/../../x")); }},
            {"the user's own home", [&] { return client().makeDir(ann.home + "/x"); }},
            {"no place", [&] { return client().makeDir(at("/Library/Elsewhere")); }},
            {"a link on the way", [&] { return client().copyFile(own, lumoConfig + "/way/kept"); }},
            {"a link on the way out", [&] { return client().renameFile(own, lumoConfig + "/out/moved"); }},
            {"a removal through a link", [&] { return client().deleteFile(lumoConfig + "/way/kept"); }},
            {"a link to change", [&] { return client().grantFullAccessToAllUsers(lumoConfig + "/item"); }},
            {"a link to copy", [&] { return client().copyFile(lumoConfig + "/item", lumoConfig + "/copy"); }},
        };
        for (const auto& [what, request] : refused) {
            SCOPED_TRACE(what);
            clearReturnDataList();
            EXPECT_EQ(request(), kErrOutsideHelperPlaces);
            EXPECT_NE(getReturnData(kReturnSourcePath), nullptr);
        }
        EXPECT_EQ(launcher.launchCount(), 0);

        // The helper takes away only what it placed for her, and not even a link of her own.
        EXPECT_EQ(client().deleteFile(lumoConfig + "/item"), kErrHelperDeleteFailed);
        EXPECT_TRUE(std::filesystem::is_symlink(lumoConfig + "/item"));
    });
    expectUnchanged(bobs);
    EXPECT_EQ(outside.state(), outside.made);
    EXPECT_EQ(launcher.launchCount(), 1);
}

// Of the library's machine folder only the package store is the helper's, and of a product's install folder only what
// lies beside its program: the databases are written through the database request, and the program is root's.
TEST_F(HelperPlacesTest, ActsInThePackageStoreAndBesideAProductsProgramOnly) {
    auto& places = context().m_helperPlaces;
    const auto& state = CLibraryContext::getInstance();
    places.libraryFolder = state.m_systemZentuStorePath.substr(0, state.m_systemZentuStorePath.rfind('/'));
    places.library = {state.m_systemZentuStorePath};
    const auto installFolder = makeFolder(at("/Applications/Host 1"));
    places.products.insert(installFolder);
    places.installFolders.insert(installFolder);
    const auto& database = state.m_systemDBFilePath;
    const auto program = writeFile(installFolder + "/Host.app/Contents/MacOS/Host", "program", 0755);
    runAs(ann, [&] {
        const auto own = writeFile(platform::temporaryFolder() + "own");
        const std::vector<std::pair<std::string, std::function<KivoStatus()>>> refused{
            {"the system database", [&] { return client().deleteFile(database); }},
            {"the open configuration folder", [&] { return client().copyFile(own, lumoConfig + "/copy"); }},
            {"a product's program", [&] { return client().copyFile(own, program); }},
            {"in another spelling", [&] { return client().deleteFile(installFolder + "/HOST.APP"); }},
            {"a product's install folder", [&] { return client().deleteFile(installFolder); }},
        };
        for (const auto& [what, request] : refused) {
            SCOPED_TRACE(what);
            EXPECT_EQ(request(), kErrOutsideHelperPlaces);
        }
        EXPECT_EQ(launcher.launchCount(), 0);
        EXPECT_EQ(client().makeDir(state.m_systemZentuStorePath + "/Host/Kept.pavo.dir"), kSuccess);
        EXPECT_EQ(client().makeDir(installFolder + "/Plug-ins/Kept"), kSuccess);
    });
    EXPECT_TRUE(exists(database));
    EXPECT_EQ(contentOf(program), "program");
    EXPECT_EQ(modeOf(program), 0755);
    EXPECT_FALSE(exists(lumoConfig + "/copy"));
}

}  // namespace
}  // namespace CORVANE_KIVO

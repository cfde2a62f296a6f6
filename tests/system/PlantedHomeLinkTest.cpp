#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/OutsideFolder.h"
#include "system/PackageTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;
using testing::HasSubstr;
using testing::Not;

constexpr char kSupport[] = "/Library/Application Support";
constexpr char kBrush[] = "/Library/Application Support/Corvane/Painter 25/Brushes/payload";
constexpr char kExtensions[] = "/Library/Application Support/Corvane/Pelloro 21/en_US/Configuration/Extensions.txt";
constexpr char kTrust[] = "/Library/Preferences/Velmor/Vantor Player/#Security/VantorPlayerTrust/CorvaneTesmar.cfg";

// What bob, between two accounts that are served, replaces with a link to the rest of the machine.
struct Planted {
    const char* name;
    std::string item;  // below his home
    bool toFile;       // the link leads to the outside file, else to its folder
};

const Planted kPlanted[] = {
    {"Support", kSupport, false},
    {"ProductFolder", "/Library/Application Support/Corvane/Painter 25", false},
    {"HostFileCopy", kExtensions, true},
    {"BelowAHostFileCopy", "/Library/Application Support/Corvane/Pelloro 21/en_US/Configuration", false},
    {"TrustFile", kTrust, true},
};

class PlantedHomeLinkTest : public PackageTest, public testing::WithParamInterface<Planted> {
protected:
    PlantedHomeLinkTest() {
        for (const auto& account : {ann, bob, cy}) {
            const platform::ScopedAccount asOwner(account);
            makeFolder(account.home + "/Library/Application Support/Corvane");
        }
    }

    KivoStatus installForAll() {
        char code[kSubErrorCodeSize] = "";
        std::string text(kLongTextSize, '\0');
        return KivoInstallExtensionForAll(package.c_str(), nullptr, &handle, code, text.data(), "Unknown", kSession);
    }

    // He may change nothing in the folders that root made for him, but he may move any of them out of his own.
    void plant() const {
        const std::filesystem::path item = bob.home + GetParam().item;
        inProcessOf(bob, [&] {
            for (auto moved = item;; moved = moved.parent_path()) {
                const auto parent = moved.parent_path();
                if (!exists(parent) || ownerOf(parent) != bob.uid)
                    continue;
                if (exists(moved))
                    std::filesystem::rename(moved, moved.string() + ".old");
                break;
            }
            makeFolder(item.parent_path());
            makeLink(item, GetParam().toFile ? outside.file : outside.path);
        });
    }

    static bool isServed(const platform::Account& account) {
        return exists(account.home + kBrush) && ownerOf(account.home + kBrush) == account.uid &&
               contentOf(account.home + kExtensions).find("PNG") != std::string::npos &&
               contentOf(account.home + kTrust).find("page.html") != std::string::npos;
    }

    static bool isCleared(const platform::Account& account) {
        return !exists(account.home + kBrush) &&
               contentOf(account.home + kExtensions).find("PNG") == std::string::npos &&
               contentOf(account.home + kTrust).find("page.html") == std::string::npos;
    }

    // Nothing outside changed, and nothing below the root holds what lies there.
    void expectOutsideUntouched() const {
        EXPECT_EQ(outside.state(), outside.made);
        for (const auto& entry : treeOf(platform::root())) {
            const auto path = platform::root() + '/' + entry;
            if (!entry.ends_with('/') && std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) {
                EXPECT_THAT(contentOf(path), Not(HasSubstr("kept outside"))) << entry;
            }
        }
    }

    const platform::Account cy = addAccount("cy", 50003);
    const OutsideFolder outside;
    const std::string package = PackageTest::package(
        "Brushes.tarn",
        {{"package.pavo",
          "<velmor-extension id='Brushes' name='Brushes' version='1.0'><products><product name='Painter' "
          "version='25'/><product name='Pelloro' version='21'/></products><files><file source='payload' "
          "destination='$userdatafolder/Corvane/Painter 25/Brushes'/><file source='page.html' "
          "destination='$userdatafolder/Corvane/Painter 25/Brushes' "
          "addToTrustFile='true'/></files><configuration-changes><extensions-changes><extension-insert "
          "extension='PNG' description='Images'/></extensions-changes></configuration-changes></velmor-extension>"},
         {"payload", "1.0"},
         {"page.html", "<html/>"}});
};

TEST_P(PlantedHomeLinkTest, AnInstallForAllSkipsTheAccountAndServesTheOthers) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act for accounts with user ids of their own";
    plant();
    asRoot([&] {
        testing::internal::CaptureStdout();
        EXPECT_EQ(installForAll(), kSuccess);
        EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Installation Successful for 2 users out of 3"));
        EXPECT_TRUE(isServed(ann));
        EXPECT_TRUE(isServed(cy));
        EXPECT_FALSE(exists(bob.home + kBrush));
    });
    expectOutsideUntouched();
}

TEST_P(PlantedHomeLinkTest, ARemovalForAllSkipsTheAccountAndClearsTheOthers) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act for accounts with user ids of their own";
    asRoot([&] {
        ASSERT_EQ(installForAll(), kSuccess);
        ASSERT_TRUE(isServed(ann) && isServed(bob) && isServed(cy));
    });
    plant();
    asRoot([&] {
        testing::internal::CaptureStdout();
        EXPECT_EQ(KivoRemoveExtensionForAll("Brushes", nullptr), kSuccess);
        EXPECT_THAT(testing::internal::GetCapturedStdout(),
                    HasSubstr("Failed to remove extension Brushes for user bob status is : -199"));
        EXPECT_TRUE(isCleared(ann));
        EXPECT_TRUE(isCleared(cy));
    });
    expectOutsideUntouched();
}

class HostFileCopyTest : public PlantedHomeLinkTest {};

// Root edits a user's copy of a host file as that user: a second name of a file that only root may read gives nothing
// away, and what it makes in a home belongs to that home's account.
TEST_F(HostFileCopyTest, AnInstallForAllEditsEachUsersCopyAsThatUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act for accounts with user ids of their own";
    const auto copy = bob.home + kExtensions;
    inProcessOf(bob, [&] { makeFolder(std::filesystem::path(copy).parent_path()); });
    std::filesystem::create_hard_link(outside.file, copy);
    asRoot([&] {
        // A superuser's process has the superuser's group among its own, which may read the outside file.
        const gid_t superusers = 0;
        ASSERT_EQ(::setgroups(1, &superusers), 0);
        installForAll();
        EXPECT_TRUE(isServed(ann));
        EXPECT_TRUE(isServed(cy));
    });
    EXPECT_EQ(launcher.launchCount(), 0);
    if (std::filesystem::equivalent(copy, outside.file))
        std::filesystem::remove(copy);
    expectOutsideUntouched();
    for (const auto& account : {ann, bob, cy}) {
        for (const auto& entry : treeOf(account.home)) {
            struct stat facts {};
            ::lstat((account.home + '/' + entry).c_str(), &facts);
            EXPECT_EQ(facts.st_uid, account.uid) << account.home << '/' << entry;
        }
    }

    const auto own = PackageTest::package(
        "Gifs.tarn",
        {{"package.pavo", "<velmor-extension id='Gifs' name='Gifs' version='1.0'><products><product name='Pelloro' "
                          "version='21'/></products><configuration-changes><extensions-changes><extension-insert "
                          "extension='GIF' description='Animations'/></extensions-changes></configuration-changes>"
                          "</velmor-extension>"}});
    asUser(ann, [&] { EXPECT_EQ(install(own), kSuccess) << message; });
    EXPECT_THAT(contentOf(ann.home + kExtensions), HasSubstr("GIF"));
}

INSTANTIATE_TEST_SUITE_P(Items, PlantedHomeLinkTest, testing::ValuesIn(kPlanted),
                         [](const auto& item) { return std::string(item.param.name); });

}  // namespace
}  // namespace CORVANE_KIVO

#include <sys/wait.h>

#include <filesystem>

#include "system/PackageTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;

// A call killed while a draft beside one of the library's own files is written, then repeated as a host repeats it.
class DraftsOfKilledCallsTest : public PackageTest {
protected:
    const std::string machineCorvane = at("/Library/Application Support/Corvane");

    // The hidden names of unfinished writes anywhere in the machine's and ann's folders.
    Texts leftBehind() const {
        Texts left;
        for (const auto& folder : {machineCorvane, ann.home}) {
            for (const auto& entry : exists(folder) ? treeOf(folder) : Texts{}) {
                if (entry.find("/.draft.") != std::string::npos || entry.starts_with(".draft."))
                    left.emplace_back(folder).append("/").append(entry);
            }
        }
        return left;
    }

    testing::AssertionResult setUpKilledAt(const char* point) {
        describe("stop-at", point);
        play(superuser);
        const int ended = waitStatusOf(superuser, [&] { initDatabaseForCustomHook(1, &callbacks); });
        describe("stop-at", "nowhere");
        if (WIFSIGNALED(ended) && WTERMSIG(ended) == SIGKILL)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "ended with " << ended;
    }
};

TEST_F(DraftsOfKilledCallsTest, TheRepeatedSetUpLeavesWhatACleanOneLeaves) {
    ASSERT_TRUE(setUpKilledAt("draft-written"));
    ASSERT_THAT(leftBehind(), Contains(HasSubstr("/MORO/Configuration/.draft.kivo-new-")));

    runCustomHook();
    EXPECT_THAT(leftBehind(), IsEmpty());
    const auto repeated = treeOf(machineCorvane);
    for (const auto& copy : {localConfig, systemMoro("Configuration/LumoConfigV2.xml")})
        EXPECT_EQ(contentOf(copy), contentOf(shippedConfig)) << copy;

    std::filesystem::rename(machineCorvane, at("/Users/Shared/repeated"));
    runCustomHook();
    EXPECT_EQ(treeOf(machineCorvane), repeated);
}

// The package is kept in the store by a copy, beside the packages that are kept there already.
TEST_F(DraftsOfKilledCallsTest, TheRepeatedInstallLeavesOnlyTheKeptPackageInTheStore) {
    const auto package = tarn({.destination = "$userdatafolder/Corvane/Brushes"});
    asRoot([] {});
    ASSERT_TRUE(killedAt("draft-written", superuser, kInstallerAgent, [&] { install(package); }));
    ASSERT_THAT(leftBehind(), Contains(HasSubstr("/ZENTU Store/")));

    asRoot([&] {
        ASSERT_EQ(install(package), kSuccess);
        EXPECT_THAT(leftBehind(), IsEmpty());
        ASSERT_EQ(removeNamed("Brushes"), kSuccess);
    });
    EXPECT_THAT(leftBehind(), IsEmpty());
}

// The note of the folders that an install makes, and the one of the copies of its package, are written beside the
// database by a draft: killed before its rename, the repeat takes that draft, and the removal leaves no note.
TEST_F(DraftsOfKilledCallsTest, TheRepeatedInstallLeavesNoDraftOfItsNotes) {
    const auto package = tarn({.destination = "$painter/Brushes"});
    asRoot([] {});
    ASSERT_TRUE(killedAt("file-draft-written", superuser, kInstallerAgent, [&] { install(package); }));
    ASSERT_THAT(leftBehind(), Contains(HasSubstr("/MORO/Configuration/DB/.draft.kivo-new-")));

    asRoot([&] {
        ASSERT_EQ(install(package), kSuccess);
        EXPECT_THAT(leftBehind(), IsEmpty());
        ASSERT_EQ(removeNamed("Brushes"), kSuccess);
    });
    EXPECT_THAT(treeOf(systemMoro("Configuration/DB")), testing::Each(testing::EndsWith(".db")));
}

}  // namespace

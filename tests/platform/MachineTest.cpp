/*
 * Checks what the platform layer reports about its machine: paths below the root, accounts,
 * folders, system version, socket peers and child processes. The MachineTest cases write facts
 * with describe() where they need them and then ask the query functions, which must answer from
 * that description; the plain tests describe nothing. Answers follow a changed description at once
 * unless a DescriptionMemory is alive on the calling thread. ScopedAccount is bound to its thread
 * as well, so neither reaches a thread started inside its scope.
 */
#include <sys/socket.h>
#include <sys/stat.h>

#include <thread>

#include "platform/ChildProcess.h"
#include "platform/FileDescriptor.h"
#include "platform/Folders.h"
#include "platform/Kernel.h"
#include "platform/MachineDescription.h"
#include "platform/System.h"
#include "support/RootTest.h"

namespace platform {
namespace {

using namespace support;
using testing::ElementsAre;

using MachineTest = RootTest;

TEST(RootPathTest, IsCanonicalAndMatchesWholeComponents) {
    const char* given = ::getenv("KIVO_ROOT");
    ASSERT_NE(given, nullptr);
    // Copied, because the setenv below may invalidate the pointer that getenv returned.
    const std::string folder = given;
    ::setenv("KIVO_ROOT", (makeLink(folder + "/link", makeFolder(folder + "/real")) + "/./").c_str(), 1);

    // The variable names a link followed by "/./", so root() has to resolve both to end in
    // "/real".
    EXPECT_TRUE(root().ends_with("/real"));
    EXPECT_EQ(machinePath(realPath("/Users/ann")), "/Users/ann");
    EXPECT_EQ(machinePath(root()), "/");
    // ".../really/x" begins with the same letters as ".../real" but lies beside it, so it comes
    // back unchanged.
    EXPECT_EQ(machinePath(root() + "ly/x"), root() + "ly/x");
}

// The unpacker leaves a file's mode as it was made only where this says that the umask took nothing from it.
TEST(FileCreationMaskTest, IsReadWithoutBeingChanged) {
    const auto before = ::umask(0);
    for (const mode_t mask : {0000, 0027, 0777}) {
        ::umask(mask);
        EXPECT_EQ(fileCreationMask(), mask);
        // umask returns the mask it replaces, which equals this one only if the reading above left
        // it in place.
        EXPECT_EQ(::umask(mask), mask);
    }
    ::umask(before);
}

TEST(UndescribedMachineTest, HasTheRealAccountAndTheDefaults) {
    const auto self = currentAccount();
    EXPECT_EQ(self.uid, ::geteuid());
    EXPECT_EQ(self.home, realPath(self.uid == 0 ? "/var/root" : "/Users/" + self.login));
    EXPECT_FALSE(consoleUser());
    EXPECT_GE(osVersion().major, 11);
    EXPECT_EQ(processor(), Processor::Arm64);
    for (const auto& account : accounts())
        EXPECT_THAT(account.login, testing::Not(testing::AnyOf("daemon", "nobody")));
}

TEST_F(MachineTest, FollowsItsDescription) {
    describe("# console-user", "ann");
    describe("console-user", "bob");
    describe("account", "broken 12");
    // The two blanks must not yield an empty language between the others.
    describe("languages", "de-CH  en");
    describe("os-version", "12.3");
    describe("processor", "x86_64");

    EXPECT_EQ(accounts().size(), 3U);
    EXPECT_EQ(consoleUser()->home, at("/Users/bob"));
    // Follows ann, the current account, although bob is at the console.
    EXPECT_EQ(standardFolder(UserFolder::Library), at("/Users/ann/Library"));
    EXPECT_THAT(preferredLanguages(), ElementsAre("de-CH", "en"));
    EXPECT_EQ(osVersion().minor, 3);
    EXPECT_EQ(processor(), Processor::Intel64);
}

// One call reads the description and the accounts once; the next call, and another thread, see what changed.
TEST_F(MachineTest, AMemoryKeepsOneReadingUntilItEnds) {
    {
        const DescriptionMemory call;
        const auto before = accounts().size();
        EXPECT_FALSE(consoleUser());
        {
            // Neither the start nor the end of an inner memory refreshes what the outer one holds.
            const DescriptionMemory nested;
            describe("console-user", "bob");
            describe("account", "cid 4711 4711");
            EXPECT_FALSE(consoleUser());
        }
        EXPECT_EQ(accounts().size(), before);
        EXPECT_FALSE(consoleUser());
        std::thread([] { EXPECT_EQ(consoleUser()->login, "bob"); }).join();
    }
    EXPECT_EQ(consoleUser()->login, "bob");
    EXPECT_EQ(accounts().back().login, "cid");
    const DescriptionMemory next;
    EXPECT_EQ(accounts().back().login, "cid");
}

TEST_F(MachineTest, AScopedAccountSwitchesOnlyItsThread) {
    {
        const ScopedAccount asBob(bob);
        EXPECT_EQ(ownerOf(writeFile(standardFolder(UserFolder::Home) + "/note")), bob.uid);
        std::thread([] { EXPECT_EQ(currentAccount().login, "ann"); }).join();
    }
    EXPECT_EQ(currentAccount().login, "ann");
    EXPECT_EQ(ownerOf(writeFile(at("/note"))), ::geteuid());
}

TEST_F(MachineTest, TheTemporaryFolderIsPrivateAndNeverALink) {
    auto folder = temporaryFolder();
    ASSERT_TRUE(folder.ends_with('/'));
    // Without the slash the path names the entry itself, which a link can then replace.
    folder.pop_back();
    EXPECT_EQ(modeOf(folder), 0700U);

    ::rmdir(folder.c_str());
    // The target is a folder with mode 0700 too, so only the link gives a reason to refuse.
    makeLink(folder, makeFolder(at("/elsewhere"), 0700));
    EXPECT_EQ(temporaryFolder(), "");
}

TEST_F(MachineTest, TellsWhoIsAtTheOtherEndOfASocket) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const FileDescriptor near(ends[0]), far(ends[1]);
    EXPECT_EQ(peerUserId(near.get()), ::geteuid());
    EXPECT_FALSE(peerUserId(-1));
}

TEST(ChildProcessTest, GivesTheExitCodeAndWhatWasAskedOfTheOutput) {
    const auto run = [](const std::string& script, Capture capture) {
        return runProcess("/bin/sh", {"-c", script}, capture).value();
    };
    EXPECT_EQ(run("echo a; echo b >&2", Capture::Nothing).output, "");
    EXPECT_EQ(run("echo a; echo b >&2", Capture::Output).output, "a\n");
    EXPECT_EQ(run("echo a; echo b >&2", Capture::OutputAndErrors).output, "a\nb\n");
    EXPECT_EQ(run("read line || exit 3", Capture::Nothing).exitCode, 3);
    // A child ended by a signal has no exit code; -1 lies outside the 0 to 255 that a script can
    // return.
    EXPECT_EQ(run("kill -9 $$", Capture::Nothing).exitCode, -1);
    // A program that cannot be started gives no result at all, unlike a script that ran and
    // failed.
    EXPECT_FALSE(runProcess("/no/such/tool", {}));
}

}  // namespace
}  // namespace platform

/*
 * Drives the privileged helper with copies, moves, deletions and mode changes, and checks both its
 * answers and what is left on disk. Requests take two ways: through client(), which refuses some
 * paths itself, and directly through CHelperService, so that the helper's own refusals are seen as
 * well. Nearly all of the tests work in one folder below the test root, and several compare the
 * whole tree before and after a call that must fail. Two tests let a thread swap names under the
 * helper while it works. The last one checks when a helper starts and ends.
 */
#include <sys/file.h>
#include <sys/mount.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>
#include <thread>

#include "foundation/ReturnData.h"
#include "platform/ChildProcess.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "privileged/HelperPlaces.h"
#include "privileged/HelperProtocol.h"
#include "privileged/HelperService.h"
#include "support/HelperTest.h"
#include "support/OutsideFolder.h"
#include "wexafoundation/core/Exception.h"
#include "wexafoundation/service/Service.h"
#include "wexafoundation/values/Number.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;
using namespace helper_protocol;
using testing::ElementsAre;

// The fixture adds a work folder in a place where the helper may act, and a way to send it one
// request without the client's checks.
class StandInHelperTest : public HelperTest {
protected:
    static int startHelperBelow(const std::string& root) {
        const auto helper = builtFile("bundle/Resources/CorvaneExtensionsService");
        // Going through env sets KIVO_ROOT for the started process alone; the environment of the
        // test, and so its own root, stays as it is.
        return platform::runProcess("/usr/bin/env", {"KIVO_ROOT=" + root, helper}).value().exitCode;
    }

    // The helper's own answer, sent past the client, which would refuse what the helper must refuse as well.
    int answerTo(const char* call, const std::string& path, const std::string& destination = "") {
        // The request below goes out on a CHelperService of its own, so a helper is brought up
        // through the client first.
        EXPECT_TRUE(client().launchElevateServer());
        HelperRequest request{call, {{kSourcePath, path}}};
        // Calls that take one path are sent without a destination parameter, not with an empty
        // one.
        if (!destination.empty())
            request.parameters.push_back({kDestinationPath, destination});
        // No answer counts as 0. The refusal tests expect a value below 0, so a lost connection or
        // a timeout fails them and cannot pass for a refusal.
        return CHelperService().execute(request, std::chrono::seconds(120)).answer.value_or(0);
    }

    const std::string work = makeFolder(at("/Library/Application Support/work"));
};

TEST_F(StandInHelperTest, CopiesOverADestinationButNotOverItsSource) {
    // The space, the accented letter and the emoji check that a name comes through the request
    // byte for byte, and 0640 that the mode of a file inside a copied folder is kept.
    writeFile(work + "/new/é \U0001F600", "content", 0640);
    writeFile(work + "/old/stale");
    // The destination ends in a space, yet the copy is found at "/old". The stale file is gone
    // from there afterwards: a copied folder replaces its destination and is not merged into it.
    EXPECT_EQ(client().copyFile(work + "/new", work + "/old "), kSuccess);
    EXPECT_THAT(treeOf(work + "/old"), ElementsAre("é \U0001F600"));
    EXPECT_EQ(modeOf(work + "/old/é \U0001F600"), 0640);

    // The three calls that follow must leave this listing as it is.
    const auto before = treeOf(work);
    // The destination is the parent of the source, so clearing it to make room would delete the
    // source before it could be copied.
    EXPECT_EQ(client().copyFile(work + "/new", work), kErrHelperCopyFailed);
    // A missing source must be noticed before the destination is touched, or "/old" would be lost
    // for nothing.
    EXPECT_EQ(client().copyFile(work + "/missing", work + "/old"), kErrHelperCopyFailed);
    // Deleting what is not there counts as done, so a caller may repeat a deletion.
    EXPECT_EQ(client().deleteFile(work + "/missing"), kSuccess);
    EXPECT_EQ(treeOf(work), before);
    EXPECT_EQ(launcher.launchCount(), 1);
}

// Our helper copies the files of a folder in one request; the product's own is sent one request for each.
class ManyFilesTest : public StandInHelperTest, public testing::WithParamInterface<HelperCalls> {
protected:
    // The kind of helper is chosen in the constructor, before a test body makes the first call
    // that launches one.
    ManyFilesTest() { serve(GetParam()); }

    static bool isOurs() { return GetParam() == HelperCalls::Ours; }
};

// The prefix is left empty, so the two runs of each test are told apart by the suffix from
// nameOfCalls.
INSTANTIATE_TEST_SUITE_P(, ManyFilesTest, testing::Values(HelperCalls::Ours, HelperCalls::Products), nameOfCalls);

TEST_P(ManyFilesTest, CopiesTheFilesOfAFolderEachWithItsMode) {
    const auto source = work + "/source";
    writeFile(source + "/a", "first", 0755);
    writeFile(source + "/é b", "second", 0640);
    // This file must survive the first copy: without a folder to make, copyFiles adds to the
    // destination, unlike copyFile, which replaces it.
    writeFile(work + "/existing/kept", "kept");
    const std::vector<platform::FileToCopy> files{{"a", 0755}, {"é b", 0640}};

    EXPECT_EQ(client().copyFiles(source, work + "/existing", files, false), kSuccess);
    // The expected order is by bytes: "é" starts with 0xC3 in UTF-8, which comes after the ASCII
    // letters.
    EXPECT_THAT(treeOf(work + "/existing"), ElementsAre("a", "kept", "é b"));
    EXPECT_EQ(modeOf(work + "/existing/a"), 0755);
    EXPECT_EQ(modeOf(work + "/existing/é b"), 0640);
    EXPECT_EQ(contentOf(work + "/existing/é b"), "second");

    // The folder that the request makes is filled under its own name, whatever the umask.
    EXPECT_EQ(client().copyFiles(source, work + "/.made", files, true), kSuccess);
    EXPECT_EQ(modeOf(work + "/.made"), 0755);
    EXPECT_THAT(treeOf(work + "/.made"), ElementsAre("a", "é b"));
    EXPECT_EQ(contentOf(work + "/.made/a"), "first");
    EXPECT_EQ(modeOf(work + "/.made/a"), 0755);
    // A folder filled under a hidden name can then be put in place with a single rename.
    EXPECT_EQ(client().renameFile(work + "/.made", work + "/made"), kSuccess);
    // An empty list is no error when the folder is to be made.
    EXPECT_EQ(client().copyFiles(source, work + "/empty", {}, true), kSuccess);
    EXPECT_TRUE(treeOf(work + "/empty").empty());
    // The missing parent "/outer" is made on the way and gets 0755 like the folder asked for.
    EXPECT_EQ(client().copyFiles(source, work + "/outer/inner", {{"a", 0755}}, true), kSuccess);
    EXPECT_EQ(modeOf(work + "/outer"), 0755);
    EXPECT_EQ(modeOf(work + "/outer/inner/a"), 0755);

    // Ours copies a link as a link, and gives a file another mode than its source's. The product's could follow the
    // link, and copies a file with the mode that it has: such a copy is not sent there.
    makeLink(source + "/link", "a");
    // The first file is a link, with mode 0; the second asks for 0700 while its source has 0755.
    // Each is thus one of the two cases that differ between the helpers.
    for (const platform::FileToCopy& file : {platform::FileToCopy{"link", 0}, platform::FileToCopy{"a", 0700}}) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(client().copyFiles(source, work + "/other", {file}, true),
                  isOurs() ? kSuccess : kErrHelperCopyFailed);
        EXPECT_EQ(exists(work + "/other/" + file.name), isOurs());
        // The next round makes "/other" again, and a folder to make that already exists would fail
        // the copy.
        platform::removeItem(work + "/other");
    }
    // Neither the failed copies nor the change of methods made the client launch a second helper.
    EXPECT_EQ(launcher.launchCount(), 1);
}

// A request that fails at any file takes back the files that it placed before, and the folder that it made.
TEST_P(ManyFilesTest, ACopyOfManyFilesThatFailsLeavesNothing) {
    const auto source = work + "/source";
    for (const char* name : {"a", "b", "c"})
        writeFile(source + "/" + name, name);
    // A folder in the list is not a file to copy, so it serves as one of the failures below.
    makeFolder(source + "/folder");
    const auto destination = work + "/destination";
    // For the list a, b, c, the file "a" is placed before "b" meets this one. "a" must then be
    // taken back, while this "b" keeps its content and its mode.
    writeFile(destination + "/b", "old", 0600);
    const auto files = [](std::initializer_list<const char*> names) {
        std::vector<platform::FileToCopy> list(names.size());
        std::ranges::transform(names, list.begin(), [](const char* name) { return platform::FileToCopy{name, 0644}; });
        return list;
    };

    // Each names the file that failed, or the folders where the folder to make failed.
    const std::tuple<const char*, std::string, std::vector<platform::FileToCopy>, bool, std::string> failures[] = {
        {"an existing name", destination, files({"a", "b", "c"}), false, "/b"},
        {"a missing file", destination, files({"a", "missing"}), false, "/missing"},
        {"a folder", destination, files({"a", "folder"}), false, "/folder"},
        {"a missing file in a new folder", work + "/new", files({"a", "c", "missing"}), true, "/missing"},
        {"an existing folder to make", destination, files({"a"}), true, ""},
        {"a missing file in a new folder in a missing one", work + "/missing/new", files({"a", "missing"}), true,
         "/missing"},
    };
    // The listing covers the whole work folder, so it would also show a parent such as "/missing"
    // that was made for "/missing/new" and left behind.
    const auto before = treeOf(work);
    for (const auto& [what, folder, list, makesFolder, failed] : failures) {
        SCOPED_TRACE(what);
        // Without this, paths reported in an earlier round could satisfy the checks of this one.
        clearReturnDataList();
        EXPECT_EQ(client().copyFiles(source, folder, list, makesFolder), kErrHelperCopyFailed);
        EXPECT_EQ(returnData(kReturnSourcePath), source + failed);
        EXPECT_EQ(returnData(kReturnDestinationPath), folder + failed);
        EXPECT_EQ(treeOf(work), before);
    }
    // treeOf gives names only, so the content and mode of the file that was in the way are checked
    // apart.
    EXPECT_EQ(contentOf(destination + "/b"), "old");
    EXPECT_EQ(modeOf(destination + "/b"), 0600);

    // The second file does not fit after the first.
    if (::geteuid() != 0)
        return;
    // Mounting needs root, so this part is passed over for other users, and also where the mount
    // is refused.
    const auto small = makeFolder(work + "/small");
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        return;
    // The deleter unmounts when the test ends, also after an early return. It keeps a pointer into
    // the string small, which is declared before it and so outlives it.
    const std::unique_ptr<const char, int (*)(const char*)> unmount(small.c_str(), ::umount);
    // 200,000 bytes cannot fit into 64 KiB, which is 65,536, while the one byte of "a" does. The
    // copy thus fails midway, after one file is placed and before "c" is reached.
    writeFile(source + "/large", std::string(200'000, 'x'));
    for (const bool makesFolder : {false, true}) {
        const auto folder = makesFolder ? small + "/new" : small;
        EXPECT_EQ(client().copyFiles(source, folder, files({"a", "large", "c"}), makesFolder), kErrHelperCopyFailed);
        EXPECT_TRUE(treeOf(small).empty());
    }
}

// So would one that greets naming the call and passes on only the calls of the product's own helper: it gets the files
// one by one, and from then on only so.
TEST_F(StandInHelperTest, AHelperThatNamesTheCallButRefusesItGetsTheFilesOneByOne) {
    const auto source = work + "/source";
    writeFile(source + "/a", "a");
    // The order matters: the helper is launched and has greeted the client before serve() narrows
    // its calls, so the client still believes that it can send CopyFiles.
    ASSERT_TRUE(client().launchElevateServer());
    serve(HelperCalls::Products);
    for (const char* folder : {"/first", "/second"})
        EXPECT_EQ(client().copyFiles(source, work + folder, {{"a", 0644}}, true), kSuccess);
    // Both folders are complete, so the refused request was made good by single copies and did not
    // surface as an error.
    EXPECT_THAT(treeOf(work), ElementsAre("first/", "first/a", "second/", "second/a", "source/", "source/a"));
    const auto log = contentOf(at("/var/log/CorvaneExtensionsService.log"));
    // The first refusal must be there, and a search from one character further on must find no
    // second: the copy into "/second" did not try the call again.
    const auto refusal = log.find("CopyFiles failed: no such call");
    EXPECT_NE(refusal, std::string::npos);
    EXPECT_EQ(log.find("CopyFiles failed", refusal + 1), std::string::npos);
}

TEST_F(StandInHelperTest, CopiesManyFilesOnlyWithPlainNamesAndWithinItsPlaces) {
    const OutsideFolder outside;
    const auto source = work + "/source";
    const auto destination = makeFolder(work + "/destination");
    writeFile(source + "/a");
    // The link lies within the helper's places but leads out of them, so a check of the path's
    // text alone would accept it.
    const auto way = makeLink(work + "/way", outside.path);
    // The last name is given its length, 3, because the bare literal would end at the zero byte
    // and become the valid name "a". Each list starts with a valid file, so one bad name must
    // refuse the whole request.
    for (const auto& name : std::vector<std::string>{"", ".", "..", "../a", "sub/a", "a/", std::string("a\0b", 3)}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(client().copyFiles(source, destination, {{"a", 0644}, {name, 0644}}, false), kErrOutsideHelperPlaces);
    }
    // Each folder is tried both as the destination and as the source, since reading from outside
    // is refused as well as writing there.
    for (const auto& folder : {outside.path, way, way + "/new", bob.home + "/Library"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(client().copyFiles(source, folder, {{"a", 0644}}, false), kErrOutsideHelperPlaces);
        EXPECT_EQ(client().copyFiles(folder, destination, {{"kept", 0644}}, false), kErrOutsideHelperPlaces);
    }
    EXPECT_EQ(client().copyFiles(source, at("/Library/Elsewhere"), {{"a", 0644}}, true), kErrOutsideHelperPlaces);
    {
        // Of the paths that only the user's own records name, the helper may be asked to take away those that it
        // placed.
        const HelperPlaces::OwnRights placed({destination + "/a"});
        // The file lies in a folder that the helper may otherwise change, but while placed exists
        // only "/a" is named, so "/b" is refused.
        EXPECT_EQ(client().deleteFile(destination + "/b"), kErrOutsideHelperPlaces);
    }
    // The client gave all of the refusals above by itself, before a helper was ever launched.
    EXPECT_EQ(launcher.launchCount(), 0);

    // Sent past the client, the helper refuses them as well.
    ASSERT_TRUE(client().launchElevateServer());
    // Sends the list as raw JSON, so that it can hold what the client would not send. The modes in
    // it are decimal: 420 is 0644.
    const auto sentPast = [&](const std::string& from, const std::string& to, std::string_view list) {
        const HelperRequest request{
            kCopyFiles, {{kSourcePath, from}, {kDestinationPath, to}, {kMakesFolder, false}, {kJson, list}}};
        return CHelperService().execute(request, std::chrono::seconds(120)).answer.value_or(0);
    };
    // From destination, this name climbs back to work and goes through the link "way", so the copy
    // would land outside.
    EXPECT_LT(sentPast(source, destination, R"([{"name":"../way/copy","mode":420}])"), 0);
    // The valid first entry must not be copied before the second is refused; the empty destination
    // below shows this.
    EXPECT_LT(sentPast(source, destination, R"([{"name":"a","mode":420},{"name":"a/","mode":420}])"), 0);
    EXPECT_LT(sentPast(source, destination, R"([{"name":"a"}])"), 0);
    // These modes give write access to the group or to others, or set the setuid, setgid or sticky
    // bit. std::to_string writes them in decimal, such as 511 for 0777, as JSON has no octal
    // numbers.
    for (const mode_t mode : {0777, 0664, 04755, 02755, 01755})
        EXPECT_LT(sentPast(source, destination, R"([{"name":"a","mode":)" + std::to_string(mode) + "}]"), 0) << mode;
    EXPECT_LT(sentPast(source, destination, R"({"name":"a","mode":420})"), 0);
    EXPECT_LT(sentPast(source, way, R"([{"name":"a","mode":420}])"), 0);
    EXPECT_LT(sentPast(way, destination, R"([{"name":"kept","mode":420}])"), 0);
    EXPECT_TRUE(treeOf(destination).empty());
    EXPECT_EQ(outside.state(), outside.made);
}

TEST_F(StandInHelperTest, RefusesLinksInModeAndOwnerCalls) {
    const auto file = writeFile(work + "/file", "", 0600);
    // With a single name the file is accepted; the same call is refused further down, once the
    // file has a second name.
    EXPECT_EQ(client().changeOwnerToRoot(file), kSuccess);
    // A hard link is a regular file to every check of its type. Only its link count, now 2, tells
    // that the file can also be reached elsewhere.
    std::filesystem::create_hard_link(file, work + "/hard");
    for (const auto& link : {makeLink(work + "/link", file), work + "/hard"}) {
        EXPECT_LT(answerTo(kGrantFullAccess, link), 0);
        EXPECT_LT(answerTo(kAddExecPermission, link), 0);
    }
    EXPECT_EQ(client().changeOwnerToRoot(work + "/hard"), kErrHelperDBWriteFailed);
    EXPECT_EQ(modeOf(file), 0600);
}

TEST_F(StandInHelperTest, ReachesNothingOutsideItsRoot) {
    // Its name begins with the root's.
    const auto outside = platform::root() + "-outside";
    // The bare name is for the path at("/../" + name), which starts inside the root and climbs out
    // to the same folder.
    const auto name = std::filesystem::path(outside).filename().string();
    writeFile(outside + "/file");
    const auto inside = writeFile(work + "/file");
    makeLink(work + "/way-out", outside);

    // The last path passes through a folder that does not exist: resolved as text it is the link
    // "way-out", while the kernel would stop at "missing". Whichever way it is read, it must be
    // refused.
    for (const auto& folder : {outside, work + "/way-out", at("/../" + name), work + "/missing/../way-out"}) {
        SCOPED_TRACE(folder);
        EXPECT_LT(answerTo(kExist, folder + "/file"), 0);
        EXPECT_LT(answerTo(kCopyFile, folder + "/file", work + "/copy"), 0);
        EXPECT_LT(answerTo(kCopyFile, inside, folder + "/copy"), 0);
        EXPECT_LT(answerTo(kRenameFile, inside, folder + "/moved"), 0);
        EXPECT_LT(answerTo(kCreateDirectory, folder + "/new/deep"), 0);
        EXPECT_LT(answerTo(kGrantFullAccess, folder + "/file"), 0);
        EXPECT_LT(answerTo(kDeleteFile, folder + "/file"), 0);
        // The client refuses the same path on its own, with an error that names the reason.
        EXPECT_EQ(client().deleteFile(folder + "/file"), kErrOutsideHelperPlaces);
    }
    // The root itself may not be deleted, though it is not outside.
    EXPECT_LT(answerTo(kDeleteFile, platform::root()), 0);
    // Read as a C string, this path ends at the zero byte and names work itself, so a careless
    // deletion would take the whole folder.
    EXPECT_LT(answerTo(kDeleteFile, work + std::string("\0/x", 3)), 0);
    EXPECT_THAT(treeOf(outside), ElementsAre("file"));
    EXPECT_THAT(treeOf(work), ElementsAre("file", "way-out"));
    // The folder lies beside the root and not in it, so the test removes it itself.
    platform::removeItem(outside);
}

// Between the helper's look at a path and its act there, another process swaps a folder on the way for a link.
TEST_F(StandInHelperTest, ActsOnlyOnWhatItCheckedWhileAFolderIsSwappedForALink) {
    const OutsideFolder outside;
    const auto swapped = work + "/Corvane/Host/Presets";
    writeFile(swapped + "/kept", "inside");
    const auto spare = makeLink(work + "/spare", outside.path);
    const auto source = writeFile(work + "/source", "copied");
    // Unswapped, the client hands these to the helper, which does them.
    ASSERT_EQ(client().copyFile(source, swapped + "/copy"), kSuccess);
    ASSERT_EQ(client().deleteFile(swapped + "/copy"), kSuccess);

    std::atomic<bool> done = false;
    std::thread swapper([&] {
        // RENAME_EXCHANGE swaps the two names in one step, so the path is at each moment either
        // the real folder or the link, and never missing. The bound on the rounds ends the thread
        // even if done is never set.
        for (int round = 0; round < 2'000'000 && !done; ++round)
            ::renameat2(AT_FDCWD, swapped.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The calls' results are not checked, since each may rightly succeed or fail depending on
    // where the swap stands. What counts is the state of the outside folder at the end.
    for (int round = 0; round < 300 && std::chrono::steady_clock::now() < deadline; ++round) {
        client().copyFile(source, swapped + "/copy");
        client().copyFile(source, swapped + "/kept");
        client().copyFiles(work, swapped, {{"source", 0644}}, false);
        client().copyFiles(work, swapped + "/.batch", {{"source", 0644}}, true);
        client().deleteFile(swapped + "/source");
        client().deleteFile(swapped + "/.batch");
        client().makeDir(swapped + "/made/deeper");
        client().renameFile(source, swapped + "/renamed");
        // Moving the file back gives the next round its source again, where both renames
        // succeeded.
        client().renameFile(swapped + "/renamed", source);
        client().grantFullAccessToAllUsers(swapped + "/kept");
        client().addExecPermissionForFile(swapped + "/kept");
        client().deleteFile(swapped + "/kept");
        client().deleteFile(swapped + "/made");
    }
    // Set before join(), which would otherwise wait until the thread has used up its rounds.
    done = true;
    swapper.join();
    EXPECT_EQ(outside.state(), outside.made);
}

// Between the helper's look at a file and its change of mode, another process swaps in a second name of a file outside.
TEST_F(StandInHelperTest, SetsModesOnlyOnWhatItCheckedWhileAHardLinkIsSwappedIn) {
    const OutsideFolder outside;
    const auto file = writeFile(work + "/file", "inside", 0600);
    const auto spare = work + "/spare";
    // This gives the outside file a name in work without any symbolic link, so refusing links on
    // the path would not be enough here.
    std::filesystem::create_hard_link(outside.file, spare);

    std::atomic<bool> done = false;
    std::thread swapper([&] {
        // This loop has no bound of its own and ends only through done.
        while (!done)
            ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int round = 0; round < 2000 && std::chrono::steady_clock::now() < deadline; ++round) {
        client().grantFullAccessToAllUsers(file);
        client().addExecPermissionForFile(file);
    }
    done = true;
    swapper.join();
    // After an unknown number of swaps either name may be the second one of the outside file. Both
    // are removed, so that the file has just its own name again when its state is compared.
    std::filesystem::remove(file);
    std::filesystem::remove(spare);
    EXPECT_EQ(outside.state(), outside.made);
}

TEST_F(StandInHelperTest, DoesNothingForAWrongHash) {
    using namespace wexafoundation;
    using namespace wexafoundation::ncomm;
    ASSERT_TRUE(client().launchElevateServer());
    const ScopedPool pool;
    const auto textOf = [](const std::string& text) { return IWexaString::UTF8String(text.c_str()); };
    auto* socket = INCChannelFactory::PipeFactory(textOf(at("/tmp/com.corvane.kivo7_0.fileoperationserver")));
    auto* request = INCRequest::Request(textOf("DeleteFile"));
    // The request is put together by hand, because here the hash must reach the helper exactly as
    // the test gives it.
    request->Params()->Set(textOf("srcPath"), textOf(work))->Set(textOf("hash"), textOf(std::string(64, '0')));

    const auto* results = INCService::Service(socket, 1, 0)->Execute(request)->Results();
    EXPECT_LT(WexaCast<IWexaNumber>(results->Get(textOf("results")))->IntValue(), 0);
    // A negative answer alone would not show that the folder was left in place.
    EXPECT_TRUE(exists(work));
}

TEST_F(StandInHelperTest, OneHelperServesSeveralProcessesAtOnce) {
    {
        // A list builds each process in place and does not move it later. The inner block destroys
        // the processes before the results are counted.
        std::list<ChildProcess> processes;
        for (const char* name : {"/a/", "/b/", "/c/", "/d/", "/e/"}) {
            processes.emplace_back([&] {
                for (int i = 0; i < 20; ++i)
                    EXPECT_EQ(client().makeDir(work + name + std::to_string(i)), kSuccess);
            });
        }
    }
    // Five folders with 20 folders in each give 5 + 5 * 20 = 105 entries.
    EXPECT_EQ(treeOf(work).size(), 105);
    // One launch for each process, not one for each of the hundred calls.
    EXPECT_EQ(launcher.launchCount(), 5);
}

TEST_F(StandInHelperTest, NeedsARootOfItsOwnAndEndsWithIt) {
    EXPECT_EQ(startHelperBelow(""), EXIT_FAILURE);
    // This path resolves to "/", so a root is judged by where it leads and not by its text.
    EXPECT_EQ(startHelperBelow("/usr/.."), EXIT_FAILURE);

    ASSERT_EQ(startHelperBelow(work), EXIT_SUCCESS);
    // A living helper keeps the socket's folder locked.
    const auto folder = platform::FileDescriptor::open(work + "/tmp", O_RDONLY);
    // A non-blocking lock that fails means that someone holds it: the started program has
    // returned, but a helper lives on.
    ASSERT_NE(::flock(folder.get(), LOCK_EX | LOCK_NB), 0);
    // The descriptor was opened before the move, so it still refers to the same folder and the
    // same lock.
    std::filesystem::rename(work, at("/gone"));
    ::alarm(60);
    // Waits until the helper lets go of the lock by ending. If it does not, the alarm ends the
    // test process after 60 seconds instead of letting it hang.
    EXPECT_EQ(::flock(folder.get(), LOCK_EX), 0);
}

}  // namespace
}  // namespace CORVANE_KIVO

/*
 * Checks changes of mode and owner on single paths and whole trees, above all that they never
 * reach a file through a link. The file `outside` serves as the witness: it starts with mode 0600
 * and the superuser as owner, and tests read both back after calls that must not touch it. The
 * last test repeats some calls as an ordinary user to show what is refused without privilege.
 */
#include <filesystem>

#include "files/Permissions.h"
#include "support/RootTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace utils::CFileUtils;
using namespace support;

class PermissionsTest : public RootTest {
protected:
    const std::string work = makeFolder(at("/work"));
    const std::string outside = writeFile(work + "/outside/file", "", 0600);
    const CKivoUser user{.m_homeFolder = bob.home, .m_userName = bob.login, .m_uid = bob.uid};
};

TEST_F(PermissionsTest, EveryChangeRefusesLinksAndMissingPaths) {
    // A hard link is a second name for the same file, so a change made through it would show on
    // `outside` too.
    std::filesystem::create_hard_link(outside, work + "/hard");
    // The second path ends in a slash, which makes the system follow a link, so a check of the
    // path as given would see the folder behind it.
    const std::pair<std::string, KivoStatus> cases[] = {
        {makeLink(work + "/link", outside), kErrSymbolicLink},
        {makeLink(work + "/folder-link", "outside") + '/', kErrSymbolicLink},
        {work + "/hard", kErrHardLink},
        {work + "/missing", kErrPathNotFound},
    };
    for (const auto& [path, status] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(grantFullAccessToAllUsers(path, true), MoroStatus{status});
        EXPECT_EQ(setMoroSysNewDBPermission(path), MoroStatus{status});
        EXPECT_EQ(changeOwner(&user, path), MoroStatus{status});
    }
    EXPECT_EQ(modeOf(outside), 0600);
    EXPECT_EQ(ownerOf(outside), superuser.uid);
}

TEST_F(PermissionsTest, OpensOnePathToAllUsers) {
    EXPECT_EQ(setLumoConfigNewDirPermission(work + "/outside", false), MoroStatus());
    // The mode goes to the folder alone; the file in it keeps 0600.
    EXPECT_EQ(modeOf(work + "/outside"), 0777);
    EXPECT_EQ(modeOf(outside), 0600);
    EXPECT_EQ(setMoroSysNewDBPermission(outside), MoroStatus());
    EXPECT_EQ(modeOf(outside), 0744);
}

TEST_F(PermissionsTest, WalksATreeButStopsAtALinkInIt) {
    const auto file = writeFile(work + "/tree/folder/file", "", 0600);
    makeLink(work + "/tree/to-file", outside);
    makeLink(work + "/tree/to-folder", work + "/outside");

    // Changing modes passes over the links and still succeeds, whereas changing owners reports the
    // first kind of link it meets as an error.
    EXPECT_TRUE(setModeRecursive(work + "/tree", 0751, 0744));
    EXPECT_EQ(changeOwnershipRecursive(&user, work + "/tree").status, kErrSymbolicLink);
    EXPECT_EQ(modeOf(work + "/outside"), 0755);
    EXPECT_EQ(modeOf(outside), 0600);
    EXPECT_EQ(ownerOf(outside), superuser.uid);
    EXPECT_EQ(ownerOf(work + "/outside"), superuser.uid);

    // Once the links are gone the same call succeeds, so they were the reason for the failure
    // above.
    std::filesystem::remove(work + "/tree/to-file");
    std::filesystem::remove(work + "/tree/to-folder");
    EXPECT_EQ(changeOwnershipRecursive(&user, work + "/tree"), MoroStatus());
    for (const auto& path : {work + "/tree", work + "/tree/folder", file}) {
        // Folders carry the first mode, 0751, and files the second, 0744. Both were set before the
        // change of owner and outlast it.
        EXPECT_EQ(modeOf(path), path == file ? 0744 : 0751);
        EXPECT_EQ(ownerOf(path), bob.uid);
    }

    // Unlike a symbolic link, a hard link in the tree makes both walks fail.
    std::filesystem::create_hard_link(outside, work + "/tree/hard");
    EXPECT_EQ(changeOwnershipRecursive(&user, work + "/tree").status, kErrHardLink);
    EXPECT_FALSE(setModeRecursive(work + "/tree", 0777, 0777));
    EXPECT_EQ(modeOf(outside), 0600);
    EXPECT_EQ(changeOwnershipRecursive(&user, "").status, kErrPathNotFound);
    EXPECT_EQ(changeOwnershipRecursive(nullptr, work), MoroStatus{kErrChangeOwnerFailed});
    EXPECT_FALSE(setModeRecursive(work + "/missing", 0755, 0755));
    EXPECT_FALSE(setMode(work + "/missing", 0));
}

TEST_F(PermissionsTest, AnotherUsersFilesStayAsTheyAre) {
    SKIP_UNLESS_ROOT();
    runAs(ann, [&] {
        EXPECT_EQ(isFileOwnerRoot(outside), (Result<bool>{kSuccess, true}));
        EXPECT_EQ(isFileOwnerRoot(ann.home), (Result<bool>{kSuccess, false}));
        EXPECT_EQ(isFileOwnerRoot(work + "/missing").status, kErrPathNotExaminable);
        // A link that a user plants is the user's, whatever it leads to.
        EXPECT_EQ(isFileOwnerRoot(makeLink(ann.home + "/link", outside)), (Result<bool>{kSuccess, false}));
        EXPECT_EQ(isFileOwnerRoot(makeLink(ann.home + "/folder", work + "/outside") + "/file").status,
                  kErrPathNotExaminable);

        // The file already has mode 0600, so this succeeds although ann may not change it; the
        // next line asks for a real change and fails.
        EXPECT_TRUE(setMode(outside, 0600));
        EXPECT_FALSE(setMode(outside, 0));
        EXPECT_FALSE(setModeRecursive(work, 0755, 0755));
        EXPECT_EQ(makeFileReadableForAllUsers(outside).status, kErrSetModeFailed);
        // The whole status is compared here, with the -1 that lchown returned and the text that
        // names the failed call.
        EXPECT_EQ(changeOwner(&user, outside),
                  (MoroStatus{kErrChangeOwnerFailed, -1, "CFileUtils::changeOwner: lchown failed"}));
    });
}

}  // namespace
}  // namespace CORVANE_KIVO

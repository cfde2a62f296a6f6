/*
 * Runs the file operations on paths that lead through a planted link and checks that each one
 * refuses and changes nothing on the far side. The fixture builds a product folder with the link
 * and one ordinary file in it, and takes `outside` as the place the link leads to. After each
 * operation the state of that place is compared with the state it was made in. Two further tests
 * cover deleting the folder that holds the link and searching a package for files.
 */
#include <functional>

#include "files/Entries.h"
#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "files/PackageFiles.h"
#include "files/Permissions.h"
#include "support/HelperTest.h"
#include "support/OutsideFolder.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;
using namespace utils::CFileUtils;
using testing::ElementsAre;
using testing::IsEmpty;

// A user replaces a folder deep below the first Corvane folder of a home with a link to the rest of the machine.
class PlantedLinkTest : public HelperTest {
protected:
    const OutsideFolder outside;
    // Members are initialised in the order of their declaration: the link and the file are made in
    // this folder, so it must come before them.
    const std::string product = makeFolder(at("/Users/ann/Library/Application Support/Corvane/Host/Presets"));
    const std::string linked = makeLink(product + "/Linked", outside.path);
    const std::string inside = writeFile(product + "/inside", "inside", 0600);
    const CKivoUser user{.m_userName = "ann", .m_uid = ann.uid};
};

TEST_F(PlantedLinkTest, NoFileOperationReachesThroughIt) {
    const auto through = linked + "/kept";
    // The operations signal failure in different ways, by a negative status, a failed result,
    // false or an empty value. Each entry turns its own way into true for "refused", and nothing
    // runs until the loop calls it.
    const std::pair<const char*, std::function<bool()>> refusals[] = {
        {"copy into", [&] { return CFileOperation::copyFile(inside, linked + "/new", false) < 0; }},
        {"copy over", [&] { return CFileOperation::copyFile(inside, through, true) < 0; }},
        {"copy from", [&] { return CFileOperation::copyFile(through, product + "/stolen", true) < 0; }},
        {"move", [&] { return CFileOperation::moveFile(through, product + "/moved") < 0; }},
        {"delete", [&] { return CFileOperation::deleteFile(through) < 0; }},
        {"delete if there", [&] { return CFileOperation::deleteFileIfExist(through) < 0; }},
        {"make folders", [&] { return CFileOperation::makeDirectory(linked + "/made/deeper") < 0; }},
        {"create folders", [&] { return createDirectories(linked + "/made") < 0; }},
        {"create owned folders", [&] { return createDirectoriesWithOwnershipWrapper(through, &user, false) < 0; }},
        {"add execute", [&] { return CFileOperation::addExecPermissionForFile(through) < 0; }},
        {"set mode", [&] { return !setMode(through, 0777); }},
        {"set modes of a tree", [&] { return !setModeRecursive(through, 0777, 0777); }},
        {"open to all", [&] { return grantFullAccessToAllUsers(through, false).failed(); }},
        {"change owner", [&] { return changeOwner(&user, through).failed(); }},
        {"change owners of a tree", [&] { return changeOwnershipRecursive(&user, through).failed(); }},
        {"write", [&] { return writeContentToFile(through, "written") < 0; }},
        {"rename away", [&] { return renameFile(through, product + "/renamed").failed(); }},
        {"rename into", [&] { return renameFile(inside, linked + "/renamed").failed(); }},
        {"read", [&] { return CFileOperation::readFile(through).first.failed(); }},
        {"read whole", [&] { return fileNameToContent(through).empty(); }},
        {"list", [&] { return getDirectoryFiles(linked + "/").empty(); }},
        {"examine", [&] { return CFileOperation::exist(through) == kErrPathNotFound; }},
    };
    for (const auto& [name, refused] : refusals) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(refused());
        // This is an assertion and not an expectation, because after one operation has changed the
        // outside, the later ones would be blamed for it as well.
        ASSERT_EQ(outside.state(), outside.made);
    }
    // The refused copies, moves and renames must not leave anything on this side either, neither a
    // new file nor a missing one.
    EXPECT_THAT(treeOf(product), ElementsAre("Linked", "inside"));
    EXPECT_EQ(contentOf(inside), "inside");
    // The refusal must also come before any launch that the fixture's launcher would count.
    EXPECT_EQ(launcher.launchCount(), 0);
}

TEST_F(PlantedLinkTest, ADeleteTakesTheLinkAndLeavesWhatItLeadsTo) {
    // The link lies inside the deleted folder, so removing the tree must unlink it and not descend
    // into it.
    EXPECT_EQ(CFileOperation::deleteFile(product), kSuccess);
    EXPECT_THAT(entriesOf(at("/Users/ann/Library/Application Support/Corvane/Host")), IsEmpty());
    EXPECT_EQ(outside.state(), outside.made);
}

TEST_F(PlantedLinkTest, APackagesFileIsNeverWhatALinkLeadsTo) {
    const auto package = makeFolder(product + "/Package");
    // Both names fit what the searches look for, so being links is what rules them out.
    makeLink(package + "/planted.pavo", outside.file);
    makeLink(package + "/metainfo", outside.file);
    EXPECT_EQ(CUtility::findPavoFile(package), "");
    EXPECT_EQ(CUtility::findMetaInfoFile(package), "");
}

}  // namespace
}  // namespace CORVANE_KIVO

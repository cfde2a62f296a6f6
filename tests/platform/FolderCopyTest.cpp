#include <sys/stat.h>

#include <filesystem>

#include "platform/FolderCopy.h"
#include "support/OutsideFolder.h"
#include "support/RootTest.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;

class FolderCopyTest : public RootTest {
protected:
    static HeldFolder held(const std::string& path) {
        auto folder = HeldFolder::reach(root(), path);
        if (!folder)
            throw std::system_error(errno, std::generic_category(), path);
        return std::move(*folder);
    }

    const OutsideFolder outside;
    const std::string source = makeFolder(at("/source"));
    const std::string destination = makeFolder(at("/Users/ann/Library/Application Support/Corvane/Host/Presets"));
};

// Once a destination is held, swapping it for a link leads nowhere: each file lands in the folder that was reached, or
// the copy fails, and the link's target stays as it was. The held folder then no longer lies at its path.
TEST_F(FolderCopyTest, AFolderSwappedForALinkWhileHeldReceivesNothingOutside) {
    writeFile(source + "/a", "first");
    makeLink(source + "/b", "a");
    const std::vector<FileToCopy> files{{"a", 0755}, {"b", 0}};
    for (const auto staging : {Staging::Unnamed, Staging::Direct}) {
        SCOPED_TRACE(staging == Staging::Direct ? "direct" : "unnamed");
        const auto folder = held(destination);
        const auto from = held(source);
        const auto moved = destination + ".moved";
        fs::rename(destination, moved);
        makeLink(destination, outside.path);

        size_t placed = 0;
        const auto result = copyFiles(from, folder, files, staging, placed);
        EXPECT_TRUE(result || placed < files.size());
        EXPECT_EQ(outside.state(), outside.made);
        EXPECT_THAT(treeOf(moved), ElementsAre("a", "b"));
        EXPECT_EQ(contentOf(moved + "/a"), "first");
        EXPECT_EQ(modeOf(moved + "/a") & 07777, 0755u);
        EXPECT_EQ(fs::read_symlink(moved + "/b"), "a");
        EXPECT_FALSE(folder.isStillAt());

        fs::remove(destination);
        fs::remove_all(moved);
        fs::create_directory(destination);
    }
}

// A file in the way is not replaced, and the copy stops there; what it placed before stays, without hidden leftovers.
TEST_F(FolderCopyTest, StopsAtANameThatIsTakenAndLeavesNoDraft) {
    writeFile(source + "/a", "new");
    writeFile(source + "/b", "new");
    writeFile(destination + "/b", "theirs");
    size_t placed = 0;
    const std::vector<FileToCopy> files{{"a", 0644}, {"b", 0644}};
    const auto result = copyFiles(held(source), held(destination), files, Staging::Unnamed, placed);
    EXPECT_EQ(result.error, FileError::Exists);
    EXPECT_EQ(placed, 1u);
    EXPECT_THAT(treeOf(destination), ElementsAre("a", "b"));
    EXPECT_EQ(contentOf(destination + "/b"), "theirs");

    const std::vector<FileToCopy> unsafe{{"../a", 0644}};
    EXPECT_EQ(copyFiles(held(source), held(destination), unsafe, Staging::Unnamed, placed).code, EINVAL);
}

TEST_F(FolderCopyTest, ListsAndRenamesWithoutReplacing) {
    writeFile(destination + "/file");
    makeFolder(destination + "/folder");
    makeLink(destination + "/link", destination + "/folder");
    const auto folder = held(destination);
    auto names = folder.names().value();
    std::ranges::sort(names);
    EXPECT_THAT(names, ElementsAre("file", "folder", "link"));
    EXPECT_THAT(folder.folderNames().value(), ElementsAre("folder"));

    EXPECT_EQ(folder.rename("file", "folder").error, FileError::Exists);
    ASSERT_TRUE(folder.rename("file", "renamed"));
    EXPECT_THAT(treeOf(destination), ElementsAre("folder/", "link", "renamed"));
    EXPECT_THAT(treeOf(destination + "/folder"), IsEmpty());
}

}  // namespace
}  // namespace platform

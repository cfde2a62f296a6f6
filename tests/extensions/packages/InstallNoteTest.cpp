#include <sys/stat.h>

#include "extensions/packages/InstallNote.h"
#include "support/ContextTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using testing::ElementsAre;

using InstallNoteTest = ContextTest;

// A noted folder is judged where the install would make it, reached without passing a link: a folder of the account's
// own that a link leads to from the noted place is not the repeat's, nor is one that others may write.
TEST_F(InstallNoteTest, OwnsOnlyTheNotedFoldersThatLieAtTheirPlace) {
    const auto own = makeFolder(at("/Users/Shared/Kept/Bulk"));
    const auto open = makeFolder(at("/Users/Shared/Open"));
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    makeLink(at("/Users/Shared/Led"), at("/Users/Shared/Kept"));
    const InstallNote note("Bulk");

    ASSERT_EQ(note.addFolders({own, at("/Users/Shared/Led/Bulk"), open, at("/Users/Shared/Missing")}), kSuccess);
    EXPECT_THAT(note.ownFolders(), ElementsAre(own));
    note.remove();
    EXPECT_TRUE(note.ownFolders().empty());
}

}  // namespace

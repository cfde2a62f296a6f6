#include "foundation/LibraryContext.h"
#include "hostconfig/LineFile.h"
#include "hostconfig/TrustFileEditor.h"
#include "support/ContextTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace CTrustFileEditor;
using namespace support;

class TrustFileEditorTest : public ContextTest {
protected:
    static std::string listOf(const platform::Account& user) {
        return user.home + "/Library/Preferences/Velmor/Vantor Player/#Security/VantorPlayerTrust/CorvaneTesmar.cfg";
    }

    const std::string folder = at("/Library/Application Support/Velmor/VantorPlayerTrust/");
    const std::string forAll = folder + "CorvaneTesmar.cfg";
    const std::string mark = kByteOrderMark;
};

TEST_F(TrustFileEditorTest, ListsAFileForTheUserInWhoseHomeItLies) {
    EXPECT_EQ(registerFileToBeTrusted(ann.home + "/a.swf", false, bob.home), kSuccess);
    EXPECT_EQ(registerFileToBeTrusted(ann.home + "e/b.swf", false, ""), kSuccess);
    EXPECT_EQ(registerFileToBeTrusted(bob.home + "/c.swf", true, bob.home), kSuccess);
    context().m_isSysteDBReadOnly = true;
    EXPECT_EQ(registerFileToBeTrusted("/d.swf", false, ""), kSuccess);

    EXPECT_EQ(contentOf(listOf(ann)), mark + ann.home + "/a.swf\n/d.swf\n");
    EXPECT_EQ(contentOf(forAll), mark + ann.home + "e/b.swf\n");
    EXPECT_EQ(contentOf(listOf(bob)), mark + bob.home + "/c.swf\n");
}

TEST_F(TrustFileEditorTest, AddsAndRemovesWholeLines) {
    EXPECT_EQ(removeFileFromTrusted("/a.htm", false, ""), kSuccess);
    EXPECT_THAT(treeOf(folder), testing::IsEmpty());

    writeFile(forAll, mark + "/first\n/a.html");
    for (const auto* path : {"/a.htm", "/a.htm", "/a.html", "/first"})
        EXPECT_EQ(addToTrust(folder, path, false), kSuccess);
    EXPECT_EQ(addToTrust(folder, "/b.swf\n/", false), kErrInvalidPath);
    EXPECT_EQ(contentOf(forAll), mark + "/first\n/a.html\n/a.htm\n");

    for (const auto* path : {"/a.htm", "/first"})
        EXPECT_EQ(removeFileFromTrusted(path, false, ""), kSuccess);
    EXPECT_EQ(contentOf(forAll), mark + "/a.html\n");
}

TEST_F(TrustFileEditorTest, WritesAnEmptyListButNotOneThatCannotBeRead) {
    writeFile(forAll + "/kept");
    EXPECT_LT(addToTrust(folder, "/a.swf", false), 0);
    EXPECT_TRUE(exists(forAll + "/kept"));

    writeFile(listOf(ann));
    EXPECT_EQ(registerFileToBeTrusted(ann.home + "/a.swf", false, ""), kSuccess);
    EXPECT_EQ(contentOf(listOf(ann)), ann.home + "/a.swf\n");
}

}  // namespace

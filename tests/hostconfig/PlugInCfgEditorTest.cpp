#include "foundation/ReturnData.h"
#include "hostconfig/LineFile.h"
#include "hostconfig/PlugInCfgEditor.h"
#include "support/ContextTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;

class PlugInCfgEditorTest : public ContextTest {
protected:
    KivoStatus update(const std::string& plugIn, bool include, bool exclude) const {
        return CPlugInCfgEditor::updateOnePluginInConfigFile(file, at(plugIn), include, exclude);
    }

    static std::string sections(const std::string& included, const std::string& excluded) {
        return kByteOrderMark + ("=Path\n=Include\n" + included) + "=Exclude\n" + excluded +
               "=ExcludeRequired\n=MorePluginConfiguration\n";
    }

    const std::string file = ann.home + "/Folvia/PluginConfig.txt";
};

TEST_F(PlugInCfgEditorTest, MakesTheFileAndMovesPlugInsBetweenItsSections) {
    const std::string first = "\"System:Plug-ins:Größe\"\n";
    const std::string second = "\"Disk:=Exclude:a/b\"\n";
    EXPECT_EQ(update("/Plug-ins/Größe/", true, false), kSuccess);
    EXPECT_EQ(update("/Volumes/Disk/=Exclude/a:b", true, true), kSuccess);
    EXPECT_EQ(update("/Plug-ins/Größe", true, false), kSuccess);
    EXPECT_EQ(contentOf(file), sections(second + first, second));

    EXPECT_EQ(update("/Plug-ins/Größe", false, true), kSuccess);
    EXPECT_EQ(update("/Volumes/Disk/=Exclude/a:b", false, false), kSuccess);
    EXPECT_EQ(contentOf(file), sections("", first));
}

TEST_F(PlugInCfgEditorTest, LeavesOtherLinesAsTheyAre) {
    const std::string head = "; see =Exclude\r\n=Include\r\n";
    const std::string tail = "\"System:ab\"\r\n=Exclude\r\n=ExcludeRequired\r\n\"System:a\"";
    writeFile(file, head + tail);
    EXPECT_EQ(update("/a", true, false), kSuccess);
    EXPECT_EQ(contentOf(file), head + "\"System:a\"\n" + tail);
    EXPECT_EQ(update("/a", false, false), kSuccess);
    EXPECT_EQ(update("/a\n=Path", true, false), kErrInvalidPath);
    EXPECT_EQ(contentOf(file), head + tail);
}

TEST_F(PlugInCfgEditorTest, RefusesAFileWithoutItsHeadersInOrder) {
    for (const std::string text : {"", "=Exclude\n=Include\n=ExcludeRequired\n", "=Include\n=ExcludeRequired\n",
                                   "=Include\n=Exclude\n", "x=Include\n=Exclude\n=ExcludeRequired\n"}) {
        writeFile(file, text);
        EXPECT_EQ(update("/a", false, true), kErrBadPlugInConfigFile) << text;
        EXPECT_EQ(returnData(kReturnSourcePath), file);
        EXPECT_EQ(contentOf(file), text);
    }
}

TEST_F(PlugInCfgEditorTest, ReplacesAFolderInTheFilesPlaceButNoFileInItsFoldersPlace) {
    makeFolder(file);
    EXPECT_EQ(CPlugInCfgEditor::createPlugInConfigFile(file), kSuccess);
    EXPECT_EQ(CPlugInCfgEditor::updateOnePluginInConfigFile(file + "/below", at("/a"), true, false),
              kErrBadPlugInConfigFile);
    EXPECT_EQ(contentOf(file), sections("", ""));
}

}  // namespace

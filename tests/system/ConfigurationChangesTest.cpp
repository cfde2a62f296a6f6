#include <regex>

#include "system/PackageTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using testing::HasSubstr;
using testing::Not;

struct Change {
    const char* file;
    const char* entry;
    const char* element;
};

constexpr Change kChanges[] = {
    {"Menus/Menus.xml", "NewItem", "<menu-insert insertAfter='Open'><menuitem id='NewItem'/></menu-insert>"},
    {"Menus/Menus.xml", "NewKey", "<shortcut-insert list_Id='MainKeys'><shortcut id='NewKey'/></shortcut-insert>"},
    {"DocumentTypes/VelmorDocumentTypes.xml", "NewType",
     "<documenttype-changes><documenttype-insert><documenttype id='NewType'/></documenttype-insert>"
     "</documenttype-changes>"},
    {"Toolbars/toolbars.xml", "NewBar",
     "<toolbar-changes file='other.xml'><toolbar-insert><toolbar id='NewBar'/></toolbar-insert></toolbar-changes>"},
    {"Toolbars/toolbars.xml", "NewButton",
     "<toolbar-changes><toolbar-item-insert insertAfter='Save'><button id='NewButton'/></toolbar-item-insert>"
     "</toolbar-changes>"},
    {"objects/insertbar.xml", "NewCategory",
     "<insertbar-changes><insertbar-insert appendTo='Insert'><category id='NewCategory'/></insertbar-insert>"
     "</insertbar-changes>"},
    {"objects/insertbar.xml", "NewObject",
     "<insertbar-changes><insertbar-item-insert insertAfter='Gone' category='Common'><button id='NewObject'/>"
     "</insertbar-item-insert></insertbar-changes>"},
    {"DataSources/Script/DataSources.xml", "NewSource",
     "<data-source-changes servermodelfolder='Script'><menu-insert appendTo='Sources'><menuitem id='NewSource'/>"
     "</menu-insert></data-source-changes>"},
    {"ServerBehaviors/Script/ServerBehaviors.xml", "NewBehavior",
     "<server-behavior-changes servermodelfolder='Script'><menu-insert appendTo='Behaviors'>"
     "<menuitem id='NewBehavior'/></menu-insert></server-behavior-changes>"},
    {"ServerFormats/Script/ServerFormats.xml", "NewFormat",
     "<server-format-changes servermodelfolder='Script'><menu-insert appendTo='Formats'><menuitem id='NewFormat'/>"
     "</menu-insert></server-format-changes>"},
    {"ServerFormats/Script/Formats.xml", "NewDefinition",
     "<server-format-definition-changes servermodelfolder='Script'><menu-insert insertBefore='ShortDate'>"
     "<format id='NewDefinition'/></menu-insert></server-format-definition-changes>"},
    {"Extensions.txt", "JPG,PNG:Images",
     "<extensions-changes><extension-insert extension='PNG' description='Images'/></extensions-changes>"},
    {"FTPExtensionMapMac.txt", "PNG\tPlro\tPNGf\tBINARY",
     "<ftp-extension-map-changes><ftp-extension-insert extension='PNG' type='BINARY' mac-creator='Plro' "
     "mac-file-type='PNGf'/></ftp-extension-map-changes>"},
};

class ConfigurationChangesTest : public PackageTest {
protected:
    static std::string changing(const std::string& changes, const std::string& version = "1.0") {
        return tarn({.version = version,
                     .destination = "$userdatafolder/Corvane/Brushes",
                     .product = "name='Pelloro' version='21'/><product name='Vantor' version='13'",
                     .elements = "<configuration-changes>" + changes + "</configuration-changes>"});
    }

    static std::string withoutLayout(const std::string& file) {
        return std::regex_replace(contentOf(file), std::regex(R"(>\s+)"), ">");
    }

    std::string copyOf(const std::string& product, const std::string& locale, const std::string& file) const {
        return ann.home + "/Library/Application Support/Corvane/" + product + '/' + locale + "/Configuration/" + file;
    }

    void expectApplied(bool isApplied) const {
        for (const auto* locale : {"de_DE", "en_US"}) {
            for (const auto& change : kChanges) {
                const auto copy = copyOf("Pelloro 21", locale, change.file);
                const auto shipped = std::regex_replace(change.file, std::regex("Menus.xml"), "menus.xml");
                if (isApplied)
                    EXPECT_THAT(contentOf(copy), HasSubstr(change.entry));
                else
                    EXPECT_EQ(withoutLayout(copy), contentOf(sample::kPelloro.folder() + "/configuration/" + shipped));
            }
        }
        const auto tools = withoutLayout(copyOf("Vantor 13", "en_US", "Tools/toolConfig.xml"));
        EXPECT_THAT(tools, HasSubstr(isApplied ? R"(<tool name="star"><tool name="pen"/><tool name="brush"/>)"
                                               : R"(<tool name="pen"><tool name="brush"/></tool>)"));
    }
};

TEST_F(ConfigurationChangesTest, EveryTypeFollowsTheStateOfItsExtension) {
    std::string changes = "<toolpanel-changes><toolpanel-item-insert name='star' depth='0'/></toolpanel-changes>";
    for (const auto& change : kChanges)
        changes += change.element;
    const auto package = changing(changes);
    asUser(ann, [&] {
        ASSERT_EQ(install(package), kSuccess);
        expectApplied(true);
        ASSERT_EQ(disable(handle), kSuccess);
        expectApplied(false);
        ASSERT_EQ(enable(handle), kSuccess);
        expectApplied(true);
        ASSERT_EQ(remove(handle), kSuccess);
        expectApplied(false);

        ASSERT_EQ(install(package), kSuccess);
        ASSERT_EQ(disable(handle), kSuccess);
        ASSERT_EQ(remove(handle), kSuccess);
        expectApplied(false);
    });
}

TEST_F(ConfigurationChangesTest, AnUpdateTakesBackTheOlderVersionsChanges) {
    const auto older = changing(kChanges[0].element);
    const auto newer = changing(kChanges[1].element, "2.0");
    asUser(ann, [&] {
        ASSERT_EQ(install(older), kSuccess);
        ASSERT_EQ(install(newer), kSuccess);
        EXPECT_THAT(contentOf(copyOf("Pelloro 21", "en_US", kChanges[0].file)),
                    testing::AllOf(Not(HasSubstr(kChanges[0].entry)), HasSubstr(kChanges[1].entry)));
    });
}

TEST_F(ConfigurationChangesTest, AMalformedHostFileFailsTheInstall) {
    const auto package = changing(kChanges[0].element);
    asUser(ann, [&] {
        const auto menus = writeFile(copyOf("Pelloro 21", "de_DE", kChanges[0].file), "<menus>");
        EXPECT_EQ(install(package), kErrXmlParseFailed);
        EXPECT_EQ(contentOf(menus), "<menus>");
    });
}

}  // namespace

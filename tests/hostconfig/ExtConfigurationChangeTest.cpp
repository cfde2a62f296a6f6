#include <regex>

#include <gmock/gmock.h>

#include "foundation/ReturnData.h"
#include "hostconfig/changes/ExtConfigurationChange.h"
#include "support/Files.h"
#include "support/ProductTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;

class ExtConfigurationChangeTest : public ProductTest {
protected:
    struct Case {
        std::string change;
        std::string before;
        std::string installed;
        std::string reverted = before;
    };

    ExtConfigurationChangeTest() { pelloro->m_locales = {"en_US"}; }

    KivoStatus install(const std::string& changes) {
        EXPECT_EQ(list.parse("<configuration-changes>" + changes + "</configuration-changes>"), kSuccess);
        return list.install(owner).status;
    }

    // XML without its layout, and with single quotes.
    static std::string shapeOf(const std::string& file) {
        auto text = contentOf(file);
        if (!file.ends_with(".xml"))
            return text;
        return std::regex_replace(std::regex_replace(text, std::regex(R"(>\s+)"), ">"), std::regex("\""), "'");
    }

    void check(const std::string& file, const std::vector<Case>& cases) {
        for (const auto& [change, before, installed, reverted] : cases) {
            SCOPED_TRACE(change);
            writeFile(file, before);
            EXPECT_EQ(install(change), kSuccess);
            EXPECT_EQ(shapeOf(file), installed);
            EXPECT_EQ(list.unInstall(owner), kSuccess);
            EXPECT_EQ(shapeOf(file), reverted);
        }
    }

    static std::string menu(const std::string& attributes, const std::string& content = "<i id='n'/>") {
        return "<menu-insert " + attributes + '>' + content + "</menu-insert>";
    }

    static std::string extension(const std::string& name, const std::string& description = "Images") {
        return "<extensions-changes><extension-insert extension='" + name + "' description='" + description +
               "'/></extensions-changes>";
    }

    static std::string tool(const std::string& attributes) {
        return "<toolpanel-changes><toolpanel-item-insert " + attributes + "/></toolpanel-changes>";
    }

    const std::string user = userCorvane + "/Pelloro 21/en_US/Configuration";
    const std::string menus = user + "/Menus/Menus.xml";
    const std::string tools = userCorvane + "/Vantor 13/en_US/Configuration/Tools/toolConfig.xml";
    CExtConfigurationChange list;
    ChangeOwner owner{"Ext",
                      [this](const std::string& family) { return Products{family == "Vantor" ? vantor : pelloro}; }};
};

TEST_F(ExtConfigurationChangeTest, ElementsArePlacedByTheirAnchor) {
    const auto in = [](const std::string& content) { return "<r><m id='m'>" + content + "</m></r>"; };
    const auto host = in("<i id='a'/><separator/><i id='b'/>");
    check(menus,
          {{menu("insertBefore='b' appendTo='m'"), host, in("<i id='a'/><separator/><i id='n'/><i id='b'/>")},
           {menu("insertAfter='a' skipSeparator='TRUE'", "<i id='1'/><i id='2'/>"), host,
            in("<i id='a'/><i id='2'/><i id='1'/><separator/><i id='b'/>")},
           {menu("insertAfter='a' skipSeparator='true'"), host, in("<i id='a'/><separator/><i id='n'/><i id='b'/>")},
           {menu("prependTo='m' insertBefore='b'"), host, in("<i id='n'/><i id='a'/><separator/><i id='b'/>")},
           {"<shortcut-insert list_Id='m' prependTo='a'><i id='n'/></shortcut-insert>", host,
            in("<i id='a'/><separator/><i id='b'/><i id='n'/>")},
           {menu("appendTo='m' xml:lang='fr_FR'"), host, host},
           {"<unknown/><insertbar-changes>" + menu("appendTo='m'") + "</insertbar-changes>", host, host}});

    check(user + "/toolbars/own.xml",
          {{"<toolbar-changes file='Own.xml'><toolbar-item-insert toolbar='m'><i id='n'/></toolbar-item-insert>"
            "</toolbar-changes>",
            host, in("<i id='a'/><separator/><i id='b'/><i id='n'/>")}});
}

TEST_F(ExtConfigurationChangeTest, TheHostsOwnEntriesSurviveAMerge) {
    check(menus,
          {{menu("appendTo='m'", "<m id='m'><separator/><i id='n'/></m>"),
            "<r><m id='m'><separator/><i id='a'/></m></r>", "<r><m id='m'><separator/><i id='a'/><i id='n'/></m></r>"},
           {menu("appendTo='m'", "<m id='m'><g><i id='n'/></g></m>"), "<r><m id='m'><title/></m></r>",
            "<r><m id='m'><title><i id='n'/></title></m></r>", "<r><m id='m'><title></title></m></r>"},
           {menu("insertAfter='a'", "<m id='own'><separator/><i id='n'/><separator/></m>"), "<r><i id='a'/></r>",
            "<r><i id='a'/><m id='own'><separator/><i id='n'/><separator/></m></r>"},
           {menu("insertAfter='a'", "<separator/>"), "<r><i id='a'/></r>", "<r><i id='a'/><separator/></r>",
            "<r><i id='a'/><separator/></r>"}});
}

TEST_F(ExtConfigurationChangeTest, TheHostsDialectIsKept) {
    const std::string own = "<!--note--><i dynamic='true' id='a' if='x<1 && y'/>";
    check(menus, {{menu("insertAfter='a'", R"(<i id="n" if="p<q"/>)"),
                   R"(<?xml version="1.0"?><r><!--note--><i if="x<1 && y" dynamic id="a"/></r>)",
                   "<r>" + own + "<i id='n' if='p<q'/></r>", "<r>" + own + "</r>"}});
}

TEST_F(ExtConfigurationChangeTest, TextFilesKeepTheLinesThatAreNoEntries) {
    check(user + "/Extensions.txt",
          {{extension("PNG"), "\xEF\xBB\xBFGIF:Images\r\n\r\n# JPG:Images\r\n",
            "\xEF\xBB\xBFGIF,PNG:Images\n\r\n# JPG:Images\r\n", "\xEF\xBB\xBFGIF:Images\n\r\n# JPG:Images\r\n"},
           {extension("PNG") + extension("PNG"), "A:B\rGIF:Images\r", "A:B\nGIF,PNG:Images\n", "A:B\nGIF:Images\n"},
           {extension("c++") + extension("c++"), "GIF:Images\nA,:Images\n", "GIF:Images\nA,:Images\nc++:Images\n"},
           {extension("PNG") + extension("c++"), "GIF:Images\n", "GIF,PNG:Images\nc++:Images\n"},
           {extension("MD", "Notes"), "# end", "# end\nMD:Notes\n", "# end\n"},
           {extension("PNG"), "GIF:Images\nJPG:Images\n", "GIF,PNG:Images\nJPG,PNG:Images\n"},
           {extension("PNG", "") + extension("PNG", ""), "GIF:\nA:Images\n", "GIF,PNG:\nA:Images\n",
            "GIF:\nA:Images\n"}});

    const auto ftp = [](const std::string& name) {
        return "<ftp-extension-map-changes><ftp-extension-insert type='T' mac-creator='C' mac-file-type='F' "
               "extension='" +
               name + "'/></ftp-extension-map-changes>";
    };
    check(user + "/FTPExtensionMapMac.txt",
          {{ftp("CSS"), "# z\nAU a b\nHTM  h ? x\n", "# z\nAU a b\nCSS\tC\tF\tT\nHTM\th\t?\tx\n",
            "# z\nAU a b\nHTM\th\t?\tx\n"},
           {ftp("AU"), "AU a b\n# z\n", "AU\tC\tF\tT\n# z\n", "# z\n"},
           {ftp("CSS") + ftp("BMP") + ftp("ZIP"), "AU a b c\nHTM h ? x\n",
            "AU\ta\tb\tc\nBMP\tC\tF\tT\nCSS\tC\tF\tT\nHTM\th\t?\tx\nZIP\tC\tF\tT\n", "AU\ta\tb\tc\nHTM\th\t?\tx\n"},
           {ftp("CSS") + ftp("BMP"), "HTM h ? x\nAU a b c\n", "BMP\tC\tF\tT\nCSS\tC\tF\tT\nHTM\th\t?\tx\nAU\ta\tb\tc\n",
            "HTM\th\t?\tx\nAU\ta\tb\tc\n"},
           {ftp("a"), "Z\tz\tz\tz\n", "Z\tz\tz\tz\na\tC\tF\tT\n"}});
}

TEST_F(ExtConfigurationChangeTest, AToolGoesToItsGroupAndDepth) {
    const auto group = [](const std::string& names) {
        auto text = "<tool name='" + names.substr(0, 1) + "'>";
        for (const char name : names.substr(1))
            text += std::string("<tool name='") + name + "'/>";
        return text + "</tool>";
    };
    const auto panel = [&](const char* first, const char* second) {
        return "<r>" + group(first) + group(second) + "</r>";
    };
    const auto host = panel("abc", "de");
    check(tools, {{tool("name='N'"), host, panel("abc", "deN")},
                  {tool("name='N' position='-1' depth='1'"), host, panel("abc", "dNe")},
                  {tool("name='N' position='0' depth='2'"), host, panel("abNc", "de")},
                  {tool("name='N' position='x' depth='0'"), host, panel("Nabc", "de")},
                  {tool("name='N' depth='2'"), panel("Nabc", "de"), panel("Nabc", "de"), host},
                  {tool(""), host, host},
                  {tool("name='N' depth='0'"), "<r><tool><tool name='a'/></tool></r>",
                   "<r><tool name='N'><tool/><tool name='a'/></tool></r>"}});
}

TEST_F(ExtConfigurationChangeTest, AFailureLeavesTheFileAlone) {
    const std::tuple<std::string, std::string, std::string, KivoStatus> cases[] = {
        {menus, "<r><i id='a'></r>", menu("appendTo='a'"), kErrXmlParseFailed},
        {menus, "", menu("appendTo='a'"), kErrXmlParseFailed},
        {menus, "<r><i/></r>", menu(""), kErrEntryNotFound},
        {menus, "<r/>", menu("appendTo='gone'"), kErrEntryNotFound},
        {tools, "<r/>", tool("name='N'"), kErrEntryNotFound}};
    for (const auto& [file, content, change, status] : cases) {
        SCOPED_TRACE(content);
        writeFile(file, content);
        clearReturnDataList();
        EXPECT_EQ(install(change), status);
        EXPECT_STREQ(getReturnData(kReturnSourcePath), file.c_str());
        EXPECT_EQ(contentOf(file), content);
    }
    EXPECT_STREQ(getReturnData(kReturnToken), "N");

    makeFolder(user + "/Extensions.txt");
    EXPECT_LT(install(extension("PNG")), 0);
    EXPECT_TRUE(exists(user + "/Extensions.txt/"));
    EXPECT_EQ(list.parse("<a><b></a>"), kErrPavoParseFailed);
    EXPECT_EQ(list.install(owner).status, kSuccess);
}

TEST_F(ExtConfigurationChangeTest, NothingOutsideTheConfigurationFolderIsEdited) {
    const std::string host = "<r><i id='a'/><i id='n'/></r>";
    writeFile(menus, host);
    const auto outside = writeFile(user + "/../DataSources.xml", host);
    makeFolder(user + "/DataSources");
    EXPECT_EQ(install(menu("appendTo='a'", "<i id='x'/>") + "<data-source-changes servermodelfolder='../..'>" +
                      menu("appendTo='a'") + "</data-source-changes>"),
              kErrPathNotFound);
    EXPECT_EQ(contentOf(menus), host);
    EXPECT_EQ(list.unInstall(owner), kSuccess);
    EXPECT_EQ(contentOf(outside), host);
}

TEST_F(ExtConfigurationChangeTest, WhatIsMissingFailsAnInstallAndIsPassedOverByARevert) {
    EXPECT_EQ(install(extension("PNG")), kErrPathNotFound);
    EXPECT_EQ(getReturnData(kReturnSourcePath), pelloro->m_installFolder + "/configuration/Extensions.txt");

    pelloro->m_locales = {"de_DE", "en_US"};
    const auto file = writeFile(user + "/Extensions.txt", "GIF,PNG:Images\n");
    owner.productsOf = [&](const std::string&) { return Products{painter, pelloro}; };
    EXPECT_EQ(list.install(owner).status, kErrTokenNotFound);
    EXPECT_EQ(list.unInstall(owner), kSuccess);
    EXPECT_EQ(contentOf(file), "GIF:Images\n");

    owner.productsOf = [](const std::string&) { return Products{}; };
    EXPECT_EQ(list.install(owner).status, kErrProductNotFound);
    EXPECT_EQ(list.unInstall(owner), kSuccess);
}

TEST_F(ExtConfigurationChangeTest, AnotherUsersCopyLiesInTheirHome) {
    writeFile(pelloro->m_installFolder + "/Configuration/Extensions.txt", "GIF:Images\n");
    owner.otherHome = bob.home;
    EXPECT_EQ(install(extension("PNG")), kSuccess);
    EXPECT_EQ(contentOf(bob.home + user.substr(ann.home.size()) + "/Extensions.txt"), "GIF,PNG:Images\n");
    EXPECT_FALSE(exists(user));
}

}  // namespace

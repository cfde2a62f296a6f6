/*
 * Installs, disables, enables and removes packages whose descriptors change the host products'
 * configuration files, and compares the users' copies of those files after the steps. The fixture
 * builds the packages, works out where a user's copies lie and spells out the record rows, while
 * install leaves the handle that the later steps work on in a shared variable, which the next
 * install overwrites. Tests with two packages therefore save the handle in between. Most checks
 * compare whole file contents, so leftover whitespace counts as a failure. Several tests rewrite
 * or drop rows of Tb_ExtCfgEntry between the steps to stand for records of an older form.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <regex>

#include "system/PackageTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;

// One change and the sign that it took effect: the file is relative to a locale's Configuration
// folder, the element is what goes into the descriptor, and the entry is text that the file holds
// while the change is applied.
struct Change {
    const char* file;
    const char* entry;
    const char* element;
};

// The first two rows both change Menus/Menus.xml, and other tests rely on that by index: row 0
// adds a menu item, row 1 a shortcut. For the text files the entry shows the resulting line and
// not just the new word: "JPG,PNG:Images" means that PNG went to the end of the list ahead of the
// colon, and the FTP entry has its four columns parted by tabs. The tool panel is left out because
// its file belongs to the other product; the tests that need it add it by hand.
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

// Holds what the tests share: builders for descriptors, paths to the copies under ann's home, and
// the comparison of all files with their shipped state. The path helpers are tied to ann; a test
// with other accounts has to build its own paths.
class ConfigurationChangesTest : public PackageTest {
protected:
    // Gives no name, so the packages built here share one, and installing version "2.0" after
    // "1.0" is an update and not a second extension. The product text closes its own element and
    // opens another, which leaves the last one for the template to close; one package thus applies
    // to both products, as the tool panel change needs.
    static std::string changing(const std::string& changes, const std::string& version = "1.0") {
        return tarn({.version = version,
                     .destination = "$userdatafolder/Corvane/Brushes",
                     .product = "name='Pelloro' version='21'/><product name='Vantor' version='13'",
                     .elements = "<configuration-changes>" + changes + "</configuration-changes>"});
    }

    // A package named `name` of its own folder for Pelloro, whose descriptor holds `elements` beside its file.
    static std::string forPelloro(const std::string& name, const std::string& elements) {
        // The name sets both the identity and the destination folder, so two packages with
        // different names can be installed side by side without sharing a placed file.
        return tarn({.name = name,
                     .destination = "$userdatafolder/Corvane/" + name,
                     .product = "name='Pelloro' version='21'",
                     .elements = elements});
    }

    // What the record keeps of an element: its id, where it went in, and the elements beside it then.
    static std::string entry(const std::string& id, const std::string& where, const std::string& previous,
                             const std::string& next) {
        // The id ends at character 31, and character 30 parts the place from the two neighbours;
        // the SQL in the tests cuts at these same characters. A missing neighbour is an empty
        // string, so the last item of a menu ends in a bare separator. For example NewItem behind
        // Open in File is "NewItem", 31, "a#File", 30, "#Open", 30 and nothing more.
        return id + '\x1f' + where + '\x1e' + previous + '\x1e' + next;
    }

    // Drops whitespace that follows a closing bracket, so "<a>\n  <b/>" becomes "<a><b/>".
    // Whitespace inside text that does not follow a bracket stays, and the text files, which have
    // no brackets, come through unchanged.
    static std::string withoutLayout(const std::string& file) {
        return std::regex_replace(contentOf(file), std::regex(R"(>\s+)"), ">");
    }

    // The product's folder name carries its version, as in "Pelloro 21", so callers pass both in
    // one string.
    std::string copyOf(const std::string& product, const std::string& locale, const std::string& file) const {
        return ann.home + "/Library/Application Support/Corvane/" + product + '/' + locale + "/Configuration/" + file;
    }

    std::string pelloroCopy(const std::string& locale, const std::string& file) const {
        return copyOf("Pelloro 21", locale, file);
    }

    // The user's copies of each locale.
    std::vector<std::string> copiesOf(const std::string& file) const {
        // Tool files exist for Vantor, in one locale; the other files are taken to be Pelloro's,
        // in two. Callers that index the result have to allow for the different sizes.
        if (file.starts_with("Tools/"))
            return {copyOf("Vantor 13", "en_US", file)};
        // The order is relied on: index 1 is the en_US copy, which some tests read by its number.
        return {pelloroCopy("de_DE", file), pelloroCopy("en_US", file)};
    }

    // Checks the whole table and the tool panel in one go, so it fits packages that carry all of
    // these changes. When applied, it looks for the entry; when not, the copy has to equal the
    // shipped file apart from layout, which also catches an element that was taken out beyond what
    // was added.
    void expectApplied(bool isApplied) const {
        for (const auto* locale : {"de_DE", "en_US"}) {
            for (const auto& change : kChanges) {
                const auto copy = copyOf("Pelloro 21", locale, change.file);
                // The shipped menu file is spelled in lower case while the user's copy is not:
                // "Menus/Menus.xml" becomes "Menus/menus.xml". The folder part stays, since it is
                // not followed by ".xml", and the other paths do not match at all.
                const auto shipped = std::regex_replace(change.file, std::regex("Menus.xml"), "menus.xml");
                // The shipped file is compared without stripping its own layout, so the sample
                // files must have no whitespace behind a closing bracket for this to hold.
                if (isApplied)
                    EXPECT_THAT(contentOf(copy), HasSubstr(change.entry));
                else
                    EXPECT_EQ(withoutLayout(copy), contentOf(sample::kPelloro.folder() + "/configuration/" + shipped));
            }
        }
        // A tool at depth 0 takes over the head of the group: with star added, the former head pen
        // becomes its first child and brush the second. Taking star out has to make pen the head
        // again with brush inside it, so the check is on the nesting and not just on the name.
        const auto tools = withoutLayout(copyOf("Vantor 13", "en_US", "Tools/toolConfig.xml"));
        EXPECT_THAT(tools, HasSubstr(isApplied ? R"(<tool name="star"><tool name="pen"/><tool name="brush"/>)"
                                               : R"(<tool name="pen"><tool name="brush"/></tool>)"));
    }
};

// Goes through the states with all kinds of change in one package, so that a step which handles
// one kind wrongly shows up beside the others. The files have to follow the state at each step.
TEST_F(ConfigurationChangesTest, EveryTypeFollowsTheStateOfItsExtension) {
    std::string changes = "<toolpanel-changes><toolpanel-item-insert name='star' depth='0'/></toolpanel-changes>";
    for (const auto& change : kChanges)
        changes += change.element;
    const auto package = changing(changes);
    // A failing ASSERT returns from this lambda and not from the test, so code behind the call
    // still runs.
    asUser(ann, [&] {
        ASSERT_EQ(install(package), kSuccess);
        expectApplied(true);
        ASSERT_EQ(disable(handle), kSuccess);
        expectApplied(false);
        ASSERT_EQ(enable(handle), kSuccess);
        expectApplied(true);
        ASSERT_EQ(remove(handle), kSuccess);
        expectApplied(false);

        // Now the removal comes while the extension is disabled. The disable has taken the entries
        // out already, so the removal finds nothing of its own and must leave the files at their
        // shipped state.
        ASSERT_EQ(install(package), kSuccess);
        ASSERT_EQ(disable(handle), kSuccess);
        ASSERT_EQ(remove(handle), kSuccess);
        expectApplied(false);

        // A record written before places were kept names each element by its id alone.
        ASSERT_EQ(install(package), kSuccess);
        // Cuts each entry just ahead of its first separator. In "NewItem" followed by character 31
        // the separator is the 8th character, so substr keeps 7. The WHERE spares rows without a
        // separator: there instr gives 0, the length would be -1 and the id would be lost.
        query(userDB(ann), "UPDATE Tb_ExtCfgEntry SET Entry=substr(Entry,1,instr(Entry,char(31))-1) "
                           "WHERE instr(Entry,char(31))>0");
        ASSERT_EQ(remove(handle), kSuccess);
        expectApplied(false);
    });
}

// Each change names an entry that the host has already, laid out as the host lays it out. None of the steps may touch
// it.
TEST_F(ConfigurationChangesTest, TheHostsOwnEntriesStayAsTheyAre) {
    // The content is both the starting file and the expected one after every step, compared byte
    // for byte, so a rewrite that merely changed quotes, indentation or line ends would fail.
    struct Case {
        const char* file;
        const char* content;
        const char* change;
    };
    // The changes differ from the host's entries in ways that must not matter. An XML element
    // counts as present by its id or name even if its children, comments or whitespace differ, and
    // also where the anchor lies inside the menu that the change names, as with Behaviors and
    // Repeat. In the text files a list may have a space behind the comma, lines may end in CRLF,
    // and an extension may be on several lines of its description. The FTP line for TXT stays
    // although the change gives another creator and type, since the extension alone decides.
    const Case cases[] = {
        {"Menus/Menus.xml",
         "<menus>\n  <menubar id='Main'>\n    <menu id='File'>\n      <menuitem id='Open'/>\n      <menuitem "
         "id='Close'/>\n    </menu>\n  </menubar>\n</menus>\n",
         "<menu-insert appendTo='Main'>\n  <menu id='File'>\n    <!-- ours -->\n    <menuitem id='Open'/>\n  </menu>\n"
         "</menu-insert>"},
        {"Menus/Menus.xml", "<menus><shortcutlist id='MainKeys'><shortcut id='OpenKey'/></shortcutlist></menus>",
         "<shortcut-insert list_Id='MainKeys'><shortcut id='OpenKey'/></shortcut-insert>"},
        {"DocumentTypes/VelmorDocumentTypes.xml",
         "<documenttypes>\n\t<documenttype id='HTML'>\n\t\t<ext id='htm'/>\n\t\t<ext id='html'/>\n\t</documenttype>\n"
         "</documenttypes>",
         "<documenttype-changes><documenttype-insert><documenttype id='HTML'> <ext id='htm'/> </documenttype>"
         "</documenttype-insert></documenttype-changes>"},
        {"Toolbars/toolbars.xml",
         "<toolbarset><toolbar id='Standard'><button id='Save'/><button id='Print'/></toolbar></toolbarset>",
         "<toolbar-changes><toolbar-insert><toolbar id='Standard'><button id='Save'/></toolbar></toolbar-insert>"
         "<toolbar-item-insert insertAfter='Save'><button id='Print'/></toolbar-item-insert></toolbar-changes>"},
        {"objects/insertbar.xml",
         "<insertbarset><insertbar id='Insert'><category id='Common'><button id='Link'/><button id='Image'/>"
         "</category></insertbar></insertbarset>",
         "<insertbar-changes><insertbar-insert appendTo='Insert'><category id='Common'><button id='Link'/></category>"
         "</insertbar-insert><insertbar-item-insert insertAfter='Link'><button id='Image'/></insertbar-item-insert>"
         "</insertbar-changes>"},
        {"DataSources/Script/DataSources.xml",
         "<sources><menu id='Sources'><menuitem id='Query'><param id='q'/></menuitem></menu></sources>",
         "<data-source-changes servermodelfolder='Script'><menu-insert appendTo='Sources'><menuitem id='Query'/>"
         "</menu-insert></data-source-changes>"},
        {"ServerBehaviors/Script/ServerBehaviors.xml",
         "<behaviors><menu id='Behaviors'><menuitem id='Repeat'/></menu></behaviors>",
         "<server-behavior-changes servermodelfolder='Script'><menu-insert insertBefore='Repeat'>"
         "<menu id='Behaviors'><menuitem id='Repeat'/></menu></menu-insert></server-behavior-changes>"},
        {"Tools/toolConfig.xml", "<tools>\n<tool name='arrow'><tool name='lasso'/></tool>\n</tools>",
         "<toolpanel-changes><toolpanel-item-insert name='lasso'/></toolpanel-changes>"},
        {"Tools/toolConfig.xml", "<tools><tool name='arrow'><tool name='lasso'/></tool></tools>",
         "<toolpanel-changes><toolpanel-item-insert name='arrow' depth='0'/></toolpanel-changes>"},
        {"Extensions.txt", "HTM, HTML:HTML Documents\r\nGIF,JPG:Images\r\n",
         "<extensions-changes><extension-insert extension='JPG' description='Images'/></extensions-changes>"},
        {"Extensions.txt", "GIF,PNG:Images\nPNG:Images\n",
         "<extensions-changes><extension-insert extension='PNG' description='Images'/></extensions-changes>"},
        {"FTPExtensionMapMac.txt", "GIF  Plro GIFf BINARY\nTXT\tPlro\tTEXT\tASCII\n",
         "<ftp-extension-map-changes><ftp-extension-insert extension='TXT' type='BINARY' mac-creator='Othr' "
         "mac-file-type='TXT!'/></ftp-extension-map-changes>"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.change);
        const auto copies = copiesOf(test.file);
        const auto package = changing(test.change);
        // Looks at all copies of the file, so both locales are covered for Pelloro.
        const auto expectKept = [&] {
            for (const auto& copy : copies)
                EXPECT_EQ(contentOf(copy), test.content);
        };
        asUser(ann, [&] {
            // The copies are written before the install, so the changes meet this content and not
            // the shipped file.
            for (const auto& copy : copies)
                writeFile(copy, test.content);
            ASSERT_EQ(install(package), kSuccess);
            expectKept();
            ASSERT_EQ(disable(handle), kSuccess);
            expectKept();
            ASSERT_EQ(enable(handle), kSuccess);
            expectKept();
            ASSERT_EQ(remove(handle), kSuccess);
            expectKept();
        });
        // With the package gone, no row may remain, even though there was nothing to take out of
        // the file.
        EXPECT_THAT(query(userDB(ann), "SELECT * FROM Tb_ExtCfgEntry"), IsEmpty());
    }
}

// Two packages carry the same change, so the item has two owners while it stands in the file once.
// Disabling or removing one of them must not take it from the other.
TEST_F(ConfigurationChangesTest, AnEntryThatTwoExtensionsAddedStaysUntilBothAreGone) {
    const auto& change = kChanges[0];
    const auto first =
        forPelloro("Brushes", std::string("<configuration-changes>") + change.element + "</configuration-changes>");
    const auto second =
        forPelloro("Pencils", std::string("<configuration-changes>") + change.element + "</configuration-changes>");
    const auto copy = pelloroCopy("en_US", change.file);
    // Both orders are tried, since the extension that found the item already there must keep it
    // just as well as the one that put it there.
    for (const bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst);
        asUser(ann, [&] {
            ASSERT_EQ(install(first), kSuccess);
            // The next install overwrites the shared handle, so this one has to be copied first.
            const auto firstHandle = handle;
            ASSERT_EQ(install(second), kSuccess);
            const auto secondHandle = handle;

            ASSERT_EQ(disable(firstGoesFirst ? firstHandle : secondHandle), kSuccess);
            EXPECT_THAT(contentOf(copy), HasSubstr(change.entry));
            // The extension is disabled by now and its claim already given up. Its removal must
            // not count as a second withdrawal, which would take the item from the extension that
            // still wants it.
            ASSERT_EQ(remove(firstGoesFirst ? firstHandle : secondHandle), kSuccess);
            EXPECT_THAT(contentOf(copy), HasSubstr(change.entry));
            ASSERT_EQ(remove(firstGoesFirst ? secondHandle : firstHandle), kSuccess);
            EXPECT_THAT(contentOf(copy), Not(HasSubstr(change.entry)));
        });
    }
}

// The values go into files where a comma, a colon, whitespace or a line end has a meaning, so a
// value that holds one would be read back as something else. Such a change has to fail the whole
// install ahead of the first write.
TEST_F(ConfigurationChangesTest, ATextChangeThatWouldBreakItsLineIsRefusedBeforeAnyFileIsTouched) {
    const auto extensions = pelloroCopy("en_US", "Extensions.txt");
    const auto menus = pelloroCopy("en_US", kChanges[0].file);
    // The columns of this file are parted by whitespace, so the space in the type would make five
    // columns out of four.
    const std::string ftp = "<ftp-extension-map-changes><ftp-extension-insert extension='PNG' type='BI NARY' "
                            "mac-creator='Plro' mac-file-type='PNGf'/></ftp-extension-map-changes>";
    // The character reference turns into a real line feed once the XML is parsed, which would
    // split the line in two. The comma in the second change would make one extension look like
    // two.
    for (const auto& change :
         {std::string("<extensions-changes><extension-insert extension='PNG' description='Im&#10;ages'/>"
                      "</extensions-changes>"),
          std::string("<extensions-changes><extension-insert extension='PNG,JPG' description='Images'/>"
                      "</extensions-changes>"),
          ftp}) {
        SCOPED_TRACE(change);
        // The valid menu change comes first on purpose: if files were written change by change,
        // the menu file would exist by the time the bad value is met.
        const auto package = changing(kChanges[0].element + change);
        asUser(ann, [&] {
            writeFile(extensions, "GIF:Images\n");
            EXPECT_EQ(install(package), kErrInvalidPath);
            EXPECT_EQ(contentOf(extensions), "GIF:Images\n");
            // The user's copy of the menus was not there before, so its absence shows that the
            // valid change was not applied either.
            EXPECT_FALSE(exists(menus));
        });
    }
}

// A file extension goes to every line of its description that lacks it, and a removal or a disable takes it from those
// lines alone: a line that listed it before keeps it.
TEST_F(ConfigurationChangesTest, AFileExtensionGoesToEveryLineOfItsDescription) {
    // The installed text is expected after the install and after an enable, the host's text after
    // a disable and after a removal.
    struct Case {
        const char* host;
        const char* installed;
    };
    // PNG is appended behind the last name of a list. In the second case the first and fourth
    // lines get it, the third has it already and the Text line has another description. A removal
    // that took PNG from every Images line would turn the third line into "JPG:Images". The last
    // case has PNG at the head of its list and a name with plus signs beside it.
    const Case cases[] = {
        {"GIF:Images\nJPG:Images\n", "GIF,PNG:Images\nJPG,PNG:Images\n"},
        {"GIF:Images\nTXT:Text\nJPG,PNG:Images\nBMP:Images\n",
         "GIF,PNG:Images\nTXT:Text\nJPG,PNG:Images\nBMP,PNG:Images\n"},
        {"GIF,JPG:Images\nPNG:Images\n", "GIF,JPG,PNG:Images\nPNG:Images\n"},
        {"PNG,c++:Images\nGIF:Images\nPNG:Images\n", "PNG,c++:Images\nGIF,PNG:Images\nPNG:Images\n"},
    };
    const auto copy = pelloroCopy("en_US", "Extensions.txt");
    const auto package =
        changing("<extensions-changes><extension-insert extension='PNG' description='Images'/></extensions-changes>");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.host);
        // The file is written anew for each case, so the cases do not build on one another.
        asUser(ann, [&] {
            writeFile(copy, test.host);
            ASSERT_EQ(install(package), kSuccess);
            EXPECT_EQ(contentOf(copy), test.installed);
            ASSERT_EQ(disable(handle), kSuccess);
            EXPECT_EQ(contentOf(copy), test.host);
            ASSERT_EQ(enable(handle), kSuccess);
            EXPECT_EQ(contentOf(copy), test.installed);
            ASSERT_EQ(remove(handle), kSuccess);
            EXPECT_EQ(contentOf(copy), test.host);
        });
    }
}

// Two extensions that add the same file extension to a description that lists it on some of its lines: it stays on
// the lines that they added it to until the last of them goes, in either order.
TEST_F(ConfigurationChangesTest, AFileExtensionThatTwoExtensionsAddStaysUntilTheLastGoes) {
    // PNG is on the first line already, so the extensions own it on the second line alone. That
    // one has to lose it at the end, while the first has to keep it.
    static constexpr char kHost[] = "GIF,PNG:Images\nJPG:Images\n";
    static constexpr char kInstalled[] = "GIF,PNG:Images\nJPG,PNG:Images\n";
    static constexpr char kChange[] =
        "<configuration-changes><extensions-changes><extension-insert extension='PNG' description='Images'/>"
        "</extensions-changes></configuration-changes>";
    const auto copy = pelloroCopy("en_US", "Extensions.txt");
    const auto first = forPelloro("Brushes", kChange);
    const auto second = forPelloro("Pencils", kChange);
    for (const bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "the first removed first" : "the second removed first");
        asUser(ann, [&] {
            writeFile(copy, kHost);
            ASSERT_EQ(install(first), kSuccess);
            // Takes a copy of the handle before the second install overwrites it.
            auto handles = std::vector{handle};
            ASSERT_EQ(install(second), kSuccess);
            handles.push_back(handle);
            // The second install must not list PNG twice on the line where the first one put it.
            EXPECT_EQ(contentOf(copy), kInstalled);
            // Turns the list round so that the steps below can treat index 0 as the extension that
            // goes first.
            if (!firstGoesFirst)
                std::ranges::reverse(handles);
            ASSERT_EQ(disable(handles[0]), kSuccess);
            EXPECT_EQ(contentOf(copy), kInstalled);
            // After this enable the extension holds its claim on the second line again, so the
            // removal that follows gives up a live claim and not one that the disable has already
            // dropped.
            ASSERT_EQ(enable(handles[0]), kSuccess);
            ASSERT_EQ(remove(handles[0]), kSuccess);
            EXPECT_EQ(contentOf(copy), kInstalled);
            // Nobody else claims PNG on the second line any more, so this removal takes it out and
            // the host's text is back.
            ASSERT_EQ(remove(handles[1]), kSuccess);
            EXPECT_EQ(contentOf(copy), kHost);
        });
        EXPECT_THAT(query(userDB(ann), "SELECT * FROM Tb_ExtCfgEntry"), IsEmpty());
    }
}

// Repeats disable and enable to see that the two undo each other exactly. Anything that a round
// leaves behind or puts back elsewhere, such as a blank line, a comment or a second separator,
// would show as a difference from the first install.
TEST_F(ConfigurationChangesTest, EnablingAgainAndAgainGivesTheFileOfTheFirstInstall) {
    // The menu names the host's own File menu, so its children are merged into that one. Among
    // them are a comment and a separator, which have no id to be found by and must still be taken
    // out and put back.
    std::string changes = "<toolpanel-changes><toolpanel-item-insert name='star' depth='0'/></toolpanel-changes>"
                          "<menu-insert appendTo='Main'>\n  <menu id='File'>\n    <!-- ours -->\n    <menuitem "
                          "id='Mine'/>\n    <separator/>\n  </menu>\n</menu-insert>";
    for (const auto& change : kChanges)
        changes += change.element;
    // The tool file comes first, so index 1 is the German menu file and index 2 the en_US one.
    // Files with several changes are listed more than once, which just repeats a comparison.
    std::vector<std::string> copies{copyOf("Vantor 13", "en_US", "Tools/toolConfig.xml")};
    for (const auto& change : kChanges)
        for (const auto& copy : copiesOf(change.file))
            copies.push_back(copy);
    // Writes the en_US copy alone, with indentation, so that the merge has a layout to fit into.
    // It holds the ids that the menu and shortcut changes refer to: Main, Open, File and MainKeys.
    const auto menus = [&] {
        writeFile(pelloroCopy("en_US", kChanges[0].file),
                  "<menus>\n  <shortcutlist id=\"MainKeys\"/>\n  <menubar id=\"Main\">\n    <menu id=\"File\">\n      "
                  "<menuitem id=\"Open\"/>\n    </menu>\n"
                  "  </menubar>\n</menus>\n");
    };
    const auto package = changing(changes);
    asUser(ann, [&] {
        menus();
        ASSERT_EQ(install(package), kSuccess);
        // Sized ahead of the transform, which writes through the iterator and does not grow the
        // vector.
        std::vector<std::string> installed(copies.size());
        std::ranges::transform(copies, installed.begin(), contentOf);
        // Index 2 is the en_US menu file. The comment and the separator have to arrive in their
        // order and with the layout that they have in the change.
        EXPECT_THAT(installed[2],
                    HasSubstr("<!-- ours -->\n    <menuitem id=\"Mine\"/>\n    <separator/>\n    </menu>"));
        // Several rounds, because a slip that adds a little each time could be hidden by a single
        // one.
        for (int cycle = 0; cycle < 4; ++cycle) {
            ASSERT_EQ(disable(handle), kSuccess);
            ASSERT_EQ(enable(handle), kSuccess);
        }
        for (size_t index = 0; index < copies.size(); ++index)
            EXPECT_EQ(contentOf(copies[index]), installed[index]) << copies[index];
    });
}

// The host's own menu, and a change that names its item "Open" besides its own "NewItem".
constexpr char kOwnMenu[] =
    "<menus>\n  <menubar id=\"Main\">\n    <menu id=\"File\">\n      <menuitem id=\"Open\"/>\n    "
    "</menu>\n  </menubar>\n</menus>\n";
// The host has Open already, so with its own menu in place just NewItem is an addition. Where Open
// is claimed as the extension's too, taking the change back costs the host its item, and the tests
// below use that to tell the two ways of removal apart.
constexpr char kNamingOpen[] =
    "<menu-insert appendTo='File'><menuitem id='Open'/><menuitem id='NewItem'/></menu-insert>";

// The destination lies in the product's folder, so the extension belongs to the machine and its
// record to the system database, although ann is an ordinary user. What is written there has to go
// through the launcher.
TEST_F(ConfigurationChangesTest, AnOrdinaryUsersExtensionForTheMachineKeepsItsRecordThroughTheHelper) {
    const auto package =
        tarn({.destination = "$pelloro/Brushes",
              .product = "name='Pelloro' version='21'",
              .elements = std::string("<configuration-changes>") + kNamingOpen + "</configuration-changes>"});
    const auto copies = copiesOf("Menus/Menus.xml");
    // Leaves out rows that name no host file, so the result is about entries in files alone.
    const auto entries = [&] { return query(systemDB, "SELECT Entry FROM Tb_ExtCfgEntry WHERE HostFile<>''"); };
    asUser(ann, [&] {
        for (const auto& copy : copies)
            writeFile(copy, kOwnMenu);
        ASSERT_EQ(install(package), kSuccess);
        // Stops here if the extension was taken as ann's own, since the queries below would then
        // look into the wrong database.
        ASSERT_TRUE(handle.isSystem);
        // One row for each of the two locales, and the same in both. Open has no row because the
        // host had it, yet it appears as the neighbour behind which NewItem went in.
        EXPECT_THAT(entries(),
                    ElementsAre(entry("NewItem", "a#File", "#Open", ""), entry("NewItem", "a#File", "#Open", "")));
        ASSERT_EQ(disable(handle), kSuccess);
        ASSERT_EQ(enable(handle), kSuccess);
        EXPECT_THAT(contentOf(copies[1]), HasSubstr("NewItem"));
        ASSERT_EQ(remove(handle), kSuccess);
        for (const auto& copy : copies)
            EXPECT_EQ(contentOf(copy), kOwnMenu);
    });
    // Shows that the launcher was used; without this check the test would also pass if ann's
    // process could write the system database directly.
    EXPECT_GT(launcher.launchCount(), 0);
    EXPECT_THAT(query(systemDB, "SELECT * FROM Tb_ExtCfgEntry"), IsEmpty());
}

// A user's database from before the record gets its table with the first record. A machine's, which an ordinary user's
// process cannot change, keeps none, and its extensions are taken back whole, as they were before.
TEST_F(ConfigurationChangesTest, ADatabaseFromBeforeTheRecord) {
    const auto copy = pelloroCopy("en_US", "Menus/Menus.xml");
    // An empty run as ann, because the first DROP TABLE below needs her database with its table to
    // be there already.
    asUser(ann, [] {});
    for (const bool isMachines : {false, true}) {
        SCOPED_TRACE(isMachines);
        const auto database = isMachines ? systemDB : userDB(ann);
        const auto package =
            tarn({.destination = isMachines ? "$pelloro/Brushes" : "$userdatafolder/Corvane/Brushes",
                  .product = "name='Pelloro' version='21'",
                  .elements = std::string("<configuration-changes>") + kNamingOpen + "</configuration-changes>"});
        // Stands for a database made before the table existed.
        query(database, "DROP TABLE Tb_ExtCfgEntry");
        asUser(ann, [&] {
            writeFile(copy, kOwnMenu);
            ASSERT_EQ(install(package), kSuccess);
            // Makes sure that the destination led to the database whose table was dropped.
            ASSERT_EQ(handle.isSystem, isMachines);
            ASSERT_EQ(remove(handle), kSuccess);
            // Both outcomes in one comparison: with a record, the host's Open stays, and without
            // one, the removal takes out everything that the change names, Open included.
            EXPECT_EQ(contentOf(copy).find("Open") == std::string::npos, isMachines);
        });
        EXPECT_THAT(query(database, "SELECT name FROM sqlite_master WHERE name='Tb_ExtCfgEntry'"),
                    SizeIs(isMachines ? 0 : 1));
    }
}

// Its first enable gives it a record, which holds what the enable added.
TEST_F(ConfigurationChangesTest, AnExtensionInstalledBeforeTheRecordIsTakenBackAsBefore) {
    const auto package = changing(kNamingOpen);
    const auto copy = pelloroCopy("en_US", "Menus/Menus.xml");
    asUser(ann, [&] {
        writeFile(copy, kOwnMenu);
        ASSERT_EQ(install(package), kSuccess);
        // Empties the table but keeps it, as if the extension had been installed before records
        // were kept.
        query(userDB(ann), "DELETE FROM Tb_ExtCfgEntry");
        ASSERT_EQ(disable(handle), kSuccess);
        // Nothing tells the disable which items were added, so it takes out both that the change
        // names, the host's Open among them.
        EXPECT_THAT(contentOf(copy), AllOf(Not(HasSubstr("Open")), Not(HasSubstr("NewItem"))));
        ASSERT_EQ(enable(handle), kSuccess);
        // The enable finds File without any items and adds both, so Open is now recorded as the
        // extension's. The rows say that Open went into an empty menu, and that NewItem then went
        // in directly ahead of it.
        EXPECT_THAT(query(userDB(ann), "SELECT Entry FROM Tb_ExtCfgEntry WHERE HostFile='" + copy + "'"),
                    ElementsAre(entry("NewItem", "a#File", "", "#Open"), entry("Open", "a#File", "", "")));
        ASSERT_EQ(remove(handle), kSuccess);
        // By its record the extension now owns Open, so the removal takes it, and the host's item
        // does not come back.
        EXPECT_THAT(contentOf(copy), Not(HasSubstr("Open")));
        EXPECT_THAT(query(userDB(ann), "SELECT * FROM Tb_ExtCfgEntry"), IsEmpty());
    });
}

// Each pass of an install for all users adds its user's files to the record. An update takes back the older version's
// entries from all of them, and the removal the newer's.
TEST_F(ConfigurationChangesTest, AnInstallForAllUsersIsTakenBackFromEveryUsersFiles) {
    // Both versions name Open, which the host has, and differ in their own item. After the update,
    // NewItem must therefore be gone and Other be there.
    const auto older = changing(kNamingOpen);
    const auto newer =
        changing("<menu-insert appendTo='File'><menuitem id='Open'/><menuitem id='Other'/></menu-insert>", "2.0");
    // Hides the fixture's member of the same name, which knows ann's home alone.
    const auto copyOf = [](const platform::Account& account, const char* locale) {
        return account.home + "/Library/Application Support/Corvane/Pelloro 21/" + locale +
               "/Configuration/Menus/Menus.xml";
    };
    for (const auto& account : {ann, bob}) {
        // Lasts for one round of the loop, so each user's files are written under that user's
        // account and the next round starts from the original one.
        const platform::ScopedAccount asOwner(account);
        for (const auto* locale : {"de_DE", "en_US"})
            writeFile(copyOf(account, locale), kOwnMenu);
    }
    // Calls the library directly, since the fixture's install is not the one for all users. It
    // fills the shared handle and needs buffers of the given sizes for the error code and the
    // text.
    const auto installForAll = [&](const std::string& package) {
        char code[kSubErrorCodeSize] = "";
        std::string text(kLongTextSize, '\0');
        return KivoInstallExtensionForAll(package.c_str(), nullptr, &handle, code, text.data(), "Unknown", kSession);
    };
    const auto expectEach = [&](const auto& matcher) {
        for (const auto& account : {ann, bob}) {
            for (const auto* locale : {"de_DE", "en_US"})
                EXPECT_THAT(contentOf(copyOf(account, locale)), matcher) << account.login << ' ' << locale;
        }
    };
    asRoot([&] {
        ASSERT_EQ(installForAll(older), kSuccess);
        // Two users with two locales each make four files, and each file gets one new entry,
        // NewItem, as Open was there.
        EXPECT_THAT(query(systemDB, "SELECT Entry FROM Tb_ExtCfgEntry WHERE HostFile<>''"), SizeIs(4));
        expectEach(HasSubstr("NewItem"));
        ASSERT_EQ(installForAll(newer), kSuccess);
        expectEach(AllOf(HasSubstr("Other"), Not(HasSubstr("NewItem"))));
        ASSERT_EQ(KivoRemoveExtensionForAll("Brushes", nullptr), kSuccess);
        // Equality with the host's text also shows that the update left nothing of the older
        // version behind, such as an empty line where NewItem stood.
        expectEach(testing::Eq(kOwnMenu));
    });
}

// A version that an update leaves disabled adds nothing yet, and the earlier version's record does not hold for it.
TEST_F(ConfigurationChangesTest, AnUpdateThatStaysDisabledAddsItsOwnChangesOnceEnabled) {
    // Both versions change the same file, so one copy shows whether the older item came back and
    // whether the newer one went in.
    const auto older = changing(kChanges[0].element);
    const auto newer = changing(
        "<shortcut-insert list_Id='MainKeys'><shortcut id='OpenKey'/><shortcut id='NewKey'/></shortcut-insert>", "2.0");
    const auto copy = pelloroCopy("en_US", kChanges[0].file);
    asUser(ann, [&] {
        ASSERT_EQ(install(older), kSuccess);
        ASSERT_EQ(disable(handle), kSuccess);
        // The file as the older version's disable leaves it serves as the reference for both later
        // comparisons.
        const auto disabled = contentOf(copy);
        ASSERT_EQ(install(newer), kSuccess);
        // The update must keep the disabled state; if it enabled the extension, the comparison
        // below would fail for another reason.
        ASSERT_EQ(stateOf(handle), ExtensionState::Disabled);
        EXPECT_EQ(contentOf(copy), disabled);
        ASSERT_EQ(enable(handle), kSuccess);
        // Were the older version's record still in force, this enable could put NewItem back or
        // pass over NewKey.
        EXPECT_THAT(contentOf(copy), AllOf(Not(HasSubstr(kChanges[0].entry)), HasSubstr("NewKey")));
        ASSERT_EQ(disable(handle), kSuccess);
        // The disable follows the record that the enable has just made, so the shortcut goes again
        // and the file matches the reference byte for byte.
        EXPECT_EQ(contentOf(copy), disabled);
    });
}

// Here the older version is enabled when the update comes, so its item is in the file and has to
// be taken out before or while the newer one's shortcut goes in. Both are in the same file, so one
// look at it covers both.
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

// The German copy alone is broken, by an element that is never closed. One unreadable copy is
// enough to fail the install, and the file must be left as the user had it and not be replaced by
// a shipped one.
TEST_F(ConfigurationChangesTest, AMalformedHostFileFailsTheInstall) {
    const auto package = changing(kChanges[0].element);
    asUser(ann, [&] {
        const auto menus = writeFile(copyOf("Pelloro 21", "de_DE", kChanges[0].file), "<menus>");
        EXPECT_EQ(install(package), kErrXmlParseFailed);
        EXPECT_EQ(contentOf(menus), "<menus>");
    });
}

}  // namespace

// One extension adds a menu, and another extension's item, or one that the user made, goes into it. Taking the menu's
// extension back, by a disable or a removal, takes only its own item and leaves the menu to the other, which may go and
// come back meanwhile; its enable puts its own item back into that one menu, never into a second one.
TEST_F(ConfigurationChangesTest, WhatOthersPutIntoAnAddedElementOutlivesItsExtension) {
    const auto outer = forPelloro("Brushes", "<configuration-changes><menu-insert insertAfter='Open'><menu id='Outer'>"
                                             "<menuitem id='OuterItem'/></menu></menu-insert></configuration-changes>");
    const auto inner =
        forPelloro("Pencils", "<configuration-changes><menu-insert appendTo='Outer'><menuitem id='InnerItem'/>"
                              "</menu-insert></configuration-changes>");
    const auto copy = pelloroCopy("en_US", kChanges[0].file);
    // The menu has to be there exactly once and hold the other party's item at all times; whether
    // its own item is present depends on the state of its extension.
    const auto expectOuter = [&](bool hasOwnItem, const char* otherItem) {
        const auto text = withoutLayout(copy);
        EXPECT_THAT(text, HasSubstr(std::string("<menuitem id=\"") + otherItem + "\"/>"));
        const auto menu = text.find("<menu id=\"Outer\">");
        EXPECT_NE(menu, std::string::npos) << text;
        // Searches on from just behind the first match. If there was no first match, the start
        // wraps round to 0 and the search finds nothing, so a missing menu is reported by the
        // check above alone.
        EXPECT_EQ(text.find("<menu id=\"Outer\">", menu + 1), std::string::npos) << "one menu only: " << text;
        EXPECT_EQ(text.find("OuterItem") != std::string::npos, hasOwnItem) << text;
    };
    for (const bool byExtension : {true, false}) {
        SCOPED_TRACE(byExtension);
        const char* other = byExtension ? "InnerItem" : "Mine";
        asUser(ann, [&] {
            ASSERT_EQ(install(outer), kSuccess);
            const auto outerHandle = handle;
            // Stays empty in the round where the user makes the item by hand, and the steps that
            // use it are skipped there.
            auto innerHandle = kEmptyHandle;
            if (byExtension) {
                ASSERT_EQ(install(inner), kSuccess);
                innerHandle = handle;
            } else {
                auto text = contentOf(copy);
                // Replaces no characters, which makes it an insertion in front of OuterItem.
                text.replace(text.find("<menuitem id=\"OuterItem\"/>"), 0, "<menuitem id=\"Mine\"/>");
                writeFile(copy, text);
            }
            for (int cycle = 0; cycle < 3; ++cycle) {
                ASSERT_EQ(disable(outerHandle), kSuccess);
                expectOuter(false, other);
                if (byExtension) {
                    // While the outer extension is disabled, the inner one goes and comes back. In
                    // between the menu holds neither item, and it has to survive that, or the
                    // enable would have no place for InnerItem.
                    ASSERT_EQ(disable(innerHandle), kSuccess);
                    ASSERT_EQ(enable(innerHandle), kSuccess);
                    expectOuter(false, other);
                }
                ASSERT_EQ(enable(outerHandle), kSuccess);
                expectOuter(true, other);
            }
            // The removal drops the outer extension's record for good, yet the menu stays for as
            // long as something of another's is in it.
            ASSERT_EQ(remove(outerHandle), kSuccess);
            expectOuter(false, other);
            if (byExtension) {
                ASSERT_EQ(disable(innerHandle), kSuccess);
                EXPECT_THAT(contentOf(copy), Not(HasSubstr("InnerItem")));
                // The menu's own extension is gone, so this enable depends on the menu still
                // standing there while it was empty.
                EXPECT_EQ(enable(innerHandle), kSuccess);
                expectOuter(false, other);
                ASSERT_EQ(remove(innerHandle), kSuccess);
            }
            // Leaves the next round a fresh file, since the menu and the user's item can outlast
            // the extensions. Just the en_US copy is reset, which is the one that this test reads.
            writeFile(copy, contentOf(sample::kPelloro.folder() + "/configuration/Menus/menus.xml"));
        });
    }
}

// The library takes up to 250,000 elements in the changes of one extension.
TEST_F(ConfigurationChangesTest, ChangesWithTooManyElementsAreRefusedBeforeAnythingIsPlaced) {
    // The 250,000 items alone reach the limit, and the element that encloses them takes the count
    // past it.
    std::string items;
    for (int count = 0; count < 250'000; ++count)
        items += "<i/>";
    const auto package = changing("<menu-insert appendTo='File'>" + items + "</menu-insert>");
    asUser(ann, [&] {
        EXPECT_EQ(install(package), kErrChangesTooLarge);
        // Neither the configuration copy nor the extension's own folder may exist, so the refusal
        // has to come before the first file is placed. The query below checks that the extension
        // was not registered either.
        EXPECT_FALSE(exists(pelloroCopy("en_US", kChanges[0].file)));
        EXPECT_FALSE(exists(ann.home + "/Library/Application Support/Corvane/Brushes"));
    });
    EXPECT_THAT(query(userDB(ann), "SELECT * FROM Tb_ExtBasicInfo"), IsEmpty());
}

// A removal takes back what the install added, found where it went in, and nothing else: the user's own item of the
// same id stays, an added menu goes with what the extension's other change put into it, and text merged beside the
// host's own and an element with an empty id go back exactly.
TEST_F(ConfigurationChangesTest, ARemovalTakesBackExactlyWhatTheInstallAdded) {
    static constexpr char kHost[] =
        "<menus>\n  <menubar id=\"Main\">\n    <menu id=\"Edit\">\n      <menuitem id=\"Undo\"/>\n"
        "    </menu>\n    <menu id=\"File\">\n      <menuitem id=\"Open\"/>\n    </menu>\n"
        "  </menubar>\n</menus>\n";
    static constexpr char kUndo[] = "<menuitem id=\"Undo\"/>";
    // The user's x1 goes into the Edit menu, which stands ahead of File. A removal that searched
    // from the top by id alone would meet this one first and take it instead of the extension's.
    const std::string usersItem = std::string(kUndo) + "\n      <menuitem id=\"x1\"/>";
    struct Case {
        const char* changes;
        std::string host = kHost;
        bool userAddsX1 = false;  // to the Edit menu, after the install
    };
    // In the second case the first change adds the menu sub and the second puts an item into it.
    // The removal must not take that item for somebody else's and leave the menu standing for its
    // sake.
    const Case cases[] = {
        {"<menu-insert appendTo='File'><menuitem id='x1'/></menu-insert>", kHost, true},
        {"<menu-insert insertAfter='Open'><menu id='sub'/></menu-insert>"
         "<menu-insert prependTo='sub'><menuitem id='inner'/></menu-insert>"},
        {"<menu-insert appendTo='File'><menu id='File'>4separator/><menuitem id='n'/>shown</menu></menu-insert>",
         "<menus>\n  <menu id=\"File\">\n    <menuitem id=\"Open\"/>*</menu>\n</menus>\n"},
        {"<menu-insert insertAfter='Open'><menuitem id=''/></menu-insert>"},
    };
    const auto copies = copiesOf(kChanges[0].file);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.changes);
        const auto package = changing(test.changes);
        auto expected = test.host;
        asUser(ann, [&] {
            for (const auto& copy : copies)
                writeFile(copy, test.host);
            ASSERT_EQ(install(package), kSuccess);
            for (const auto& copy : copies) {
                auto text = contentOf(copy);
                // Makes sure that the install changed the file at all; otherwise the comparison at
                // the end would pass without testing anything.
                EXPECT_NE(text, test.host);
                if (test.userAddsX1)
                    writeFile(copy, text.replace(text.find(kUndo), std::strlen(kUndo), usersItem));
            }
            // The same edit applied to the host's text gives the expected file: what the host had,
            // plus what the user added. It is done once, outside the loop, because both copies
            // share one expectation.
            if (test.userAddsX1)
                expected.replace(expected.find(kUndo), std::strlen(kUndo), usersItem);
            ASSERT_EQ(remove(handle), kSuccess);
            for (const auto& copy : copies)
                EXPECT_EQ(contentOf(copy), expected);
        });
    }
}

// Each extension takes out what it put in, in either order, and finds it where the host has moved it since; the user's
// own item of the same id stays, also where it stands at the place that the extension's item went to. Each ends at the
// host's file, with the user's own edit.
TEST_F(ConfigurationChangesTest, RemovalsEndAtTheHostsFileWhereverTheItemsStand) {
    static constexpr char kHost[] =
        "<menus>\n  <menubar id=\"Main\">\n    <menu id=\"Edit\">\n      <menuitem id=\"Undo\"/>\n"
        "    </menu>\n    <menu id=\"File\">\n      <menuitem id=\"Open\"/>\n    </menu>\n"
        "  </menubar>\n</menus>\n";
    static constexpr char kUndo[] = "<menuitem id=\"Undo\"/>";
    static constexpr char kOpen[] = "<menuitem id=\"Open\"/>";
    // The edits find the extension's item by this exact text, so it has to follow the writer if
    // the layout changes.
    static constexpr char kAdded[] = "\n\t\t\t<menuitem id=\"x\"/>";  // as the writer lays it out
    static constexpr char kAfterOpen[] = "<menu-insert insertAfter='Open'><menuitem id='x'/></menu-insert>";
    // Inserts directly behind the first occurrence of the anchor, which has to be in the text.
    const auto after = [](std::string text, const std::string& anchor, const std::string& added) {
        return text.insert(text.find(anchor) + anchor.size(), added);
    };
    const auto before = [](std::string text, const std::string& anchor, const std::string& added) {
        return text.insert(text.find(anchor), added);
    };
    // Takes the item out of File and puts it behind Undo in Edit. Text without the item comes back
    // unchanged, so the same function can be run over the host's text to get the expected result.
    const auto moved = [&](std::string text) {
        const auto at = text.find(kAdded);
        return at == std::string::npos ? text : after(text.erase(at, std::strlen(kAdded)), kUndo, kAdded);
    };
    // Has the same id as the extension's item, but a label that marks it as the user's.
    const std::string hers = "\n      <menuitem id=\"x\" label=\"Mine\"/>";
    // The edit is applied twice, to the installed file and to the host's text, and the second
    // result is what the removal must leave. It therefore has to cope with text that lacks the
    // extension's item.
    struct Case {
        const char* name;
        const char* first;
        const char* second;  // none when empty
        std::function<std::string(const std::string&)> edit;
        bool isRecordFromBefore = false;  // which kept no neighbours
    };
    // Neither the id nor the place is enough to find the item. With a moved item and the user's
    // own at its place, the one behind Open is hers and the one behind Undo has to go; with the
    // user's own ahead, two identical items stand on either side of Open, and just the one behind
    // it goes. In the second shared menu, s2 belongs to both extensions and stays until the later
    // one leaves, whichever that is.
    const Case cases[] = {
        {"a shared menu",
         "<menu-insert insertAfter='Open'><menu id='shared'><menuitem id='sA'/></menu></menu-insert>",
         "<menu-insert insertAfter='Open'><menu id='shared'><menuitem id='sB'/></menu></menu-insert>",
         {}},
        {"a shared menu with its items",
         "<menu-insert insertAfter='Open'><menu id='shared'><menuitem id='s1'/>"
         "<menuitem id='s2'/></menu></menu-insert>",
         "<menu-insert insertBefore='Open'><menu id='shared'><menuitem id='s2'/><menuitem id='s3'/></menu>"
         "</menu-insert>",
         {}},
        {"an item that the host moved", kAfterOpen, "", moved},
        {"an item that the host moved, by a record from before", kAfterOpen, "", moved, true},
        {"a moved item and the user's own at its place", kAfterOpen, "",
         [&](const std::string& text) { return after(moved(text), kOpen, hers); }},
        {"the user's own item ahead of the extension's", kAfterOpen, "",
         [&](const std::string& text) { return before(text, kOpen, "<menuitem id=\"x\"/>\n      "); }},
        {"an item that the host rewrote where it stands", kAfterOpen, "",
         [&](std::string text) {
             // The host added an attribute but left the item at its place, so it is still the
             // extension's and has to go. The host's text does not contain it, and the expected
             // file is therefore the plain one.
             const auto at = text.find(kAdded);
             return at == std::string::npos
                        ? text
                        : text.replace(at, std::strlen(kAdded), "\n\t\t\t<menuitem id=\"x\" checked=\"true\"/>");
         }},
        {"the user's own item of another kind where the extension's is gone", kAfterOpen, "",
         [&](std::string text) {
             // The extension's item is deleted and the user's labelled one put ahead of Open. The
             // removal then has nothing of its own to find and must not settle for hers. On the
             // host's text just the insertion takes effect.
             if (const auto at = text.find(kAdded); at != std::string::npos)
                 text.erase(at, std::strlen(kAdded));
             return before(text, kOpen, "<menuitem id=\"x\" label=\"Mine\"/>\n      ");
         }},
    };
    const auto copies = copiesOf(kChanges[0].file);
    for (const auto& test : cases) {
        const auto first =
            forPelloro("Brushes", std::string("<configuration-changes>") + test.first + "</configuration-changes>");
        const auto second =
            forPelloro("Pencils", std::string("<configuration-changes>") + test.second + "</configuration-changes>");
        // The second package is built in any case, with an empty set of changes where there is
        // none, but installed just where the case has one.
        const bool hasSecond = std::strlen(test.second) > 0;
        for (const bool firstGoesFirst : hasSecond ? std::vector{true, false} : std::vector{true}) {
            SCOPED_TRACE(testing::Message() << test.name << (firstGoesFirst ? "" : ", the second removed first"));
            asUser(ann, [&] {
                for (const auto& copy : copies)
                    writeFile(copy, kHost);
                ASSERT_EQ(install(first), kSuccess);
                auto handles = std::vector{handle};
                if (hasSecond) {
                    ASSERT_EQ(install(second), kSuccess);
                    handles.push_back(handle);
                }
                if (!firstGoesFirst)
                    std::ranges::reverse(handles);
                // Cuts at character 30, which keeps the id and the place and drops both
                // neighbours. This is a later form than the record with the id alone, which is cut
                // at character 31.
                if (test.isRecordFromBefore)
                    query(userDB(ann), "UPDATE Tb_ExtCfgEntry SET Entry=substr(Entry,1,instr(Entry,char(30))-1) "
                                       "WHERE instr(Entry,char(30))>0");
                std::string expected = kHost;
                // Cases without an edit hold an empty function, which tests as false; calling it
                // would throw.
                if (test.edit) {
                    for (const auto& copy : copies)
                        writeFile(copy, test.edit(contentOf(copy)));
                    expected = test.edit(kHost);
                }
                // Whatever the order, the comparison comes after the last removal, so it is about
                // the end state and not about what lies between.
                for (const auto& which : handles)
                    ASSERT_EQ(remove(which), kSuccess);
                for (const auto& copy : copies)
                    EXPECT_EQ(contentOf(copy), expected) << copy;
            });
            EXPECT_THAT(query(userDB(ann), "SELECT * FROM Tb_ExtCfgEntry"), IsEmpty());
        }
    }
}

// The tool panel's tool likewise, which the host has moved to another group since.
TEST_F(ConfigurationChangesTest, AToolThatTheHostMovedGoesWithItsExtension) {
    static constexpr char kHost[] = "<tools>\n\t<tool name=\"arrow\">\n\t\t<tool name=\"lasso\"/>\n\t</tool>\n\t<tool "
                                    "name=\"shapes\">\n\t\t<tool name=\"rect\"/>\n\t</tool>\n</tools>\n";
    // Has to match the writer's output exactly, as the move below finds the tool by it.
    static constexpr char kAdded[] = "\n\t<tool name=\"star\"/>";  // as the writer lays it out
    static constexpr char kRect[] = "<tool name=\"rect\"/>";
    const auto copy = copiesOf("Tools/toolConfig.xml").front();
    const auto package = changing("<toolpanel-changes><toolpanel-item-insert name='star' position='0'/>"
                                  "</toolpanel-changes>");
    asUser(ann, [&] {
        writeFile(copy, kHost);
        ASSERT_EQ(install(package), kSuccess);
        auto text = contentOf(copy);
        const auto at = text.find(kAdded);
        // Stops with the text shown if the tool is missing or laid out otherwise, since the erase
        // below needs a valid position.
        ASSERT_NE(at, std::string::npos) << text;
        text.erase(at, std::strlen(kAdded));
        // Moves the tool with its line break and tab behind rect, into the shapes group. The
        // removal must find it there by more than its recorded place and take the whitespace
        // along, or the file would not equal the host's.
        writeFile(copy, text.insert(text.find(kRect) + std::strlen(kRect), kAdded));
        ASSERT_EQ(remove(handle), kSuccess);
        EXPECT_EQ(contentOf(copy), kHost);
    });
}

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "support/OutsideFolder.h"
#include "system/PackageTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using testing::IsEmpty;
using testing::SizeIs;

// What packages and stored paths may name: the extension's own places, and nothing of the library's or of others.
class PlacesTest : public PackageTest {
protected:
    static std::string pavo(const std::string& name, const std::string& files) {
        return "<velmor-extension id='" + name + "' name='" + name +
               "' version='1.0'><products><product name='Painter' version='25'/></products><files>" + files +
               "</files></velmor-extension>";
    }

    // A whole plug-in folder for the shared folder, with a file of each account's own, so that it may be installed
    // for all users.
    std::string wholePlugIn() {
        return package("Whole.tarn",
                       {{"package.pavo", pavo("Whole", "<file source='pkg' destination='$usersharedfolder' "
                                                       "file-type='plugin'/><file source='payload' "
                                                       "destination='$painter_user/Whole'/>")},
                        {"pkg/tool.sh", "root's tool"},
                        {"payload", "1.0"}});
    }
};

TEST_F(PlacesTest, APackageCannotWriteOverTheLibrarysDatabases) {
    asUser(ann, [] {});
    const auto systemBefore = contentOf(systemDB);
    const auto userBefore = contentOf(userDB(ann));
    const auto path =
        package("store.tarn", {{"package.pavo", pavo("Store", "<file source='MoroSys.db' destination='$resourceroot/"
                                                              "Configuration/DB'/><file source='MORO.db' destination="
                                                              "'$userdatafolder/Corvane/MORO/Configuration/DB'/>")},
                               {"MoroSys.db", "not a database"},
                               {"MORO.db", "not a database"}});
    asUser(ann, [&] { EXPECT_EQ(install(path), kErrInvalidDestination); });
    EXPECT_EQ(contentOf(systemDB), systemBefore);
    EXPECT_EQ(contentOf(userDB(ann)), userBefore);
    asUser(ann, [&] { EXPECT_THAT(query(userDB(ann), "SELECT ExtID FROM Tb_ExtBasicInfo"), IsEmpty()); });
}

// The file operations trim a path, so a name with a blank at its end would reach its namesake without.
TEST_F(PlacesTest, ANameThatEndsInABlankIsRefused) {
    const auto manifest = [](const std::string& id) {
        return "<ExtensionManifest Version='4.0' ExtensionBundleId='" + id +
               "' ExtensionBundleVersion='2.0'><ExecutionEnvironment><HostList><Host Name='PNTR' Version='1'/>"
               "</HostList></ExecutionEnvironment></ExtensionManifest>";
    };
    const struct {
        std::string first;
        std::string twin;
        KivoStatus status;
    } cases[] = {
        {tarn({}),
         package("blankfile.tarn", {{"package.pavo", pavo("Other", "<file source='payload ' "
                                                                   "destination='$painter_user/Brushes'/>")},
                                    {"payload ", "2.0"},
                                    {"payload", "2.0"}}),
         kErrInvalidPath},
        {fenn(), package("blank.tarn", {{"FXRS/manifest.xml", manifest("my.panel ")}, {"payload", "2.0"}}),
         kErrInvalidBundleId},
        {hylo(), hylo("sketch ", "2.0.0"), kErrInvalidManifest},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.twin);
        asUser(ann, [&, &first = each.first, &twin = each.twin, status = each.status] {
            ASSERT_EQ(install(first), kSuccess);
            const auto installed = handle;
            const auto before = payloads();
            ASSERT_THAT(before, SizeIs(1));
            const auto content = contentOf(before[0]);

            EXPECT_EQ(install(twin), status);
            EXPECT_EQ(payloads(), before);
            EXPECT_EQ(contentOf(before[0]), content);
            EXPECT_EQ(stateOf(installed), ExtensionState::Enabled);
            ASSERT_EQ(remove(installed), kSuccess);
        });
    }
}

// Her own destination is hers to bend, but nobody's rights, the helper's least, carry her install along a link.
TEST_F(PlacesTest, AnInstallAlongALinkReachesNoOtherAccountNorTheRestOfTheMachine) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, for an account with a user id of its own";
    const OutsideFolder outside;
    const auto bobsFolder = makeFolder(bob.home + "/Documents", 0700);
    const auto letter = writeFile(bobsFolder + "/letter", "bob's", 0600);
    for (const auto& item : {bobsFolder, letter})
        ASSERT_EQ(::chown(item.c_str(), bob.uid, bob.uid), 0);

    const auto path = tarn({.destination = "$userdatafolder/Corvane/Painter 25/Brushes"});
    const auto destination = ann.home + "/Library/Application Support/Corvane/Painter 25/Brushes";
    for (const auto& target : {bobsFolder, outside.path}) {
        SCOPED_TRACE(target);
        inProcessOf(ann, [&] {
            std::filesystem::remove_all(destination);
            makeLink(destination, target);
        });
        const auto launches = launcher.launchCount();
        asUser(ann, [&] {
            EXPECT_LT(install(path), 0);
            EXPECT_EQ(stateOf(handle), ExtensionState::NotInstalled);
        });
        EXPECT_EQ(launcher.launchCount(), launches);
    }
    EXPECT_EQ(contentOf(letter), "bob's");
    EXPECT_EQ(modeOf(letter), 0600);
    EXPECT_THAT(treeOf(bobsFolder), testing::ElementsAre("letter"));
    EXPECT_EQ(outside.state(), outside.made);
}

// A removal holds the folder of its files once it has reached it. When she moves the folder away in the midst and
// puts a link to the outside in its place, the rest goes from the folder that was reached, and the records stay.
TEST_F(PlacesTest, AFolderSwappedForALinkDuringARemovalLeadsItNowhereElse) {
    const OutsideFolder outside;
    const auto path = package("pair.tarn", {{"package.pavo", pavo("Pair", "<file source='one' destination="
                                                                          "'$painter_user/Brushes'/><file source='two' "
                                                                          "destination='$painter_user/Brushes'/>")},
                                            {"one", "1"},
                                            {"two", "2"}});
    const auto folder = ann.home + "/Library/Application Support/Corvane/Painter 25/Brushes";
    const auto moved = folder + "-moved";
    struct Swap {
        const std::string& folder;
        const std::string& moved;
        const std::string& outside;
        bool isDone = false;
    } swap{folder, moved, outside.path};
    const KivoRemoveExtensionCallback callback{&swap, [](void* context, KivoUpdateProgressEvent, int percent) {
                                                   auto& planted = *static_cast<Swap*>(context);
                                                   if (percent <= 20 || std::exchange(planted.isDone, true))
                                                       return;
                                                   std::filesystem::rename(planted.folder, planted.moved);
                                                   makeLink(planted.folder, planted.outside);
                                               }};
    asUser(ann, [&] {
        ASSERT_EQ(install(path), kSuccess);
        EXPECT_LT(KivoRemoveExtension(handle, &callback, false, false, kSession), 0);
        EXPECT_TRUE(swap.isDone);
        EXPECT_EQ(stateOf(handle), ExtensionState::Enabled);
        EXPECT_THAT(treeOf(moved), IsEmpty());
    });
    EXPECT_EQ(outside.state(), outside.made);
}

TEST_F(PlacesTest, TwoItemsThatDifferOnlyInLetterCaseAreRefused) {
    const auto path =
        package("twins.tarn",
                {{"package.pavo", pavo("Twins", "<file source='payload' destination='$painter_user/Brushes'/><file "
                                                "source='PAYLOAD' destination='$painter_user/Brushes'/>")},
                 {"payload", "1.0"},
                 {"PAYLOAD", "2.0"}});
    asUser(ann, [&] {
        EXPECT_EQ(install(path), kErrCaseTwinDestinations);
        EXPECT_THAT(payloads(), IsEmpty());
        EXPECT_THAT(treeOf(platform::temporaryFolder()), IsEmpty());
    });
    EXPECT_THAT(query(userDB(ann), "SELECT * FROM Tb_ExtBasicInfo"), IsEmpty());
}

// The user's own database may name any file; its removal deletes only what an install could have written.
TEST_F(PlacesTest, ARemovalLeavesAStoredPathOutsideTheExtensionsPlacesAlone) {
    const OutsideFolder outside;
    const std::vector<std::string> others{writeFile(bob.home + "/Documents/letter", "bob's"),
                                          writeFile(ann.home + "/Documents/Mine/kept", "ann's")};
    // The last one stays in the folder of its token, where ann has planted a link to the outside.
    const auto planted = [&](const std::string& payload) {
        const auto link = payload.substr(0, payload.rfind('/')) + "/planted";
        if (!std::filesystem::is_symlink(link))
            std::filesystem::create_directory_symlink(outside.path, link);
        return link + "/kept";
    };
    const std::function<std::string(const std::string&)> targets[] = {
        [&](const std::string&) { return bob.home + "/Documents/letter"; },
        [&](const std::string&) { return outside.file; },
        [&](const std::string&) { return ann.home + "/Documents/Mine"; },
        planted,
    };
    for (const auto& targetFor : targets) {
        const auto path = tarn({});
        asUser(ann, [&] {
            ASSERT_EQ(install(path), kSuccess);
            const auto target = targetFor(query(userDB(ann), "SELECT FilePath FROM Tb_FilePath WHERE FilePath LIKE "
                                                             "'%/payload'")
                                              .at(0));
            SCOPED_TRACE(target);
            query(userDB(ann), "UPDATE Tb_FilePath SET FilePath='" + target + "' WHERE FilePath LIKE '%/payload'");
            EXPECT_EQ(remove(handle), kErrStoredPathsSkipped);
            EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), target.c_str());
            EXPECT_EQ(stateOf(handle), ExtensionState::NotInstalled);
        });
    }
    EXPECT_EQ(contentOf(others[0]), "bob's");
    EXPECT_EQ(contentOf(others[1]), "ann's");
    EXPECT_EQ(outside.state(), outside.made);
}

// A file's row never names a folder: one that has taken the installed file's place stays, with what it holds, whether
// the files go in a removal or in a disable.
TEST_F(PlacesTest, AFolderInTheInstalledFilesPlaceIsLeftAlone) {
    for (const bool isRemoval : {true, false}) {
        SCOPED_TRACE(isRemoval ? "removal" : "disable");
        const auto path = tarn({});
        asUser(ann, [&] {
            ASSERT_EQ(install(path), kSuccess);
            const auto installed = payloads();
            ASSERT_THAT(installed, SizeIs(1));
            std::filesystem::remove(installed[0]);
            const auto inside = writeFile(installed[0] + "/inside", "ann's");
            EXPECT_EQ(isRemoval ? remove(handle) : disable(handle), kErrStoredPathsSkipped);
            EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), installed[0].c_str());
            EXPECT_EQ(contentOf(inside), "ann's");
            std::filesystem::remove_all(installed[0]);
            EXPECT_EQ(remove(handle), isRemoval ? kErrExtensionNotFound : kSuccess);
        });
    }
}

// What a stored path may name is decided by the extension's own kind and destination, never by the row: edited to name
// what belongs to root, to a product or to another account, it is left alone on every road, and the helper, which would
// have the rights, is not asked.
TEST_F(PlacesTest, AStoredPathThatNamesWhatIsNotTheExtensionsIsLeftAloneOnEveryRoad) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, for files that ann may not change herself";
    asRoot([] {});
    const auto bobsFolder = makeFolder(bob.home + "/Documents", 0700);
    const auto letter = writeFile(bobsFolder + "/letter", "bob's", 0600);
    for (const auto& item : {bobsFolder, letter})
        ASSERT_EQ(::chown(item.c_str(), bob.uid, bob.uid), 0);
    const auto fonts = makeFolder(at("/Library/Fonts"));
    writeFile(fonts + "/Font.ttf", "font", 0644);
    const std::string targets[] = {
        writeFile(at("/Library/Application Support/Corvane/Common/Plug-ins/7.0/Quimba/Root.plugin"), "root's", 0644),
        writeFile(at("/Applications/Painter 25/Painter.app/Contents/MacOS/Painter"), "program", 0755),
        fonts,
        at("/Library/Application Support"),
        systemDB,
        letter,
    };
    // Each item's content or listing, and its mode.
    const auto stateOfTargets = [&] {
        std::vector<std::string> found;
        for (const auto& target : targets) {
            const bool isFolder = std::filesystem::is_directory(target);
            const auto listing = isFolder ? treeOf(target) : std::vector<std::string>{contentOf(target)};
            found.push_back(std::to_string(modeOf(target)) + ':' + std::to_string(listing.size()) + ':' +
                            (listing.empty() ? "" : listing.front() + listing.back()));
        }
        return found;
    };
    const auto before = stateOfTargets();

    enum class Road { Remove, Disable, Update, Enable, Restore };
    enum class Row { File, Folder, KeptPackage };
    const std::pair<Road, Row> cases[] = {
        {Road::Remove, Row::File},    {Road::Remove, Row::Folder},      {Road::Remove, Row::KeptPackage},
        {Road::Disable, Row::File},   {Road::Disable, Row::Folder},     {Road::Update, Row::File},
        {Road::Update, Row::Folder},  {Road::Update, Row::KeptPackage}, {Road::Enable, Row::File},
        {Road::Enable, Row::Folder},  {Road::Enable, Row::KeptPackage}, {Road::Restore, Row::File},
        {Road::Restore, Row::Folder},
    };
    const auto packageOf = [&](const std::string& name, const std::string& version) {
        const auto descriptor = "<velmor-extension id='" + name + "' name='" + name + "' version='" + version +
                                "'><products><product name='Painter' version='25'/></products><files><file "
                                "source='payload' destination='$painter_user/" +
                                name + "'/><file source='P/' destination='$painter_user/" + name +
                                "P' file-type='plugin'/></files></velmor-extension>";
        return package(name + version + ".tarn", {{"package.pavo", descriptor}, {"payload", version}, {"P/code"}});
    };
    const auto editOf = [](Row row, const std::string& name, const std::string& target) {
        const auto set = "='" + target + "' WHERE ";
        return row == Row::File     ? "UPDATE Tb_FilePath SET FilePath" + set + "FilePath LIKE '%/" + name + "'"
               : row == Row::Folder ? "UPDATE Tb_FilePath SET FilePath" + set + "FilePath LIKE '%/" + name + "P'"
                                    : "UPDATE Tb_ExtBasicInfo SET FilePath" + set + "ExtName='" + name + "'";
    };
    int count = 0;
    for (const auto& target : targets) {
        for (size_t index = 0; index < std::size(cases); ++index) {
            const Road road = cases[index].first;
            const Row row = cases[index].second;
            SCOPED_TRACE(target + ", case " + std::to_string(index));
            const auto name = "Ext" + std::to_string(++count);
            const auto first = packageOf(name, "1.0");
            const auto second = packageOf(name, "2.0");
            const auto launches = launcher.launchCount();
            asUser(ann, [&] {
                ASSERT_EQ(install(first), kSuccess);
                if (road == Road::Enable || road == Road::Restore) {
                    ASSERT_EQ(disable(handle), kSuccess);
                }
                query(userDB(ann), editOf(row, name, target));
                const auto status = road == Road::Remove    ? remove(handle)
                                    : road == Road::Disable ? disable(handle)
                                    : road == Road::Update  ? install(second)
                                    : road == Road::Enable  ? enable(handle)
                                                            : install(first);
                EXPECT_EQ(status, kErrStoredPathsSkipped);
            });
            EXPECT_EQ(launcher.launchCount(), launches);
            ASSERT_EQ(stateOfTargets(), before);
        }
    }
    asRoot([] {});
    asUser(ann, [] {});
}

// The file operations trim a path, so a stored path that ends in a blank would reach its namesake without: here a
// product's program, which no record may name, although its user may change it and a mixed extension writes beside it.
TEST_F(PlacesTest, AStoredPathThatEndsInABlankIsLeftAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, for a program that belongs to an account of its own";
    asRoot([] {});
    const auto program = writeFile(at("/Applications/Painter 25/Painter.app/Contents/MacOS/Painter"), "program", 0755);
    for (const auto& item : std::filesystem::recursive_directory_iterator(at("/Applications/Painter 25")))
        ASSERT_EQ(::chown(item.path().c_str(), ann.uid, ann.uid), 0);
    ASSERT_EQ(::chown(at("/Applications/Painter 25").c_str(), ann.uid, ann.uid), 0);
    const auto path =
        package("mixed.tarn",
                {{"package.pavo", pavo("Mixed", "<file source='Mixed.plugin' destination='$quimbaplug-ins'/><file "
                                                "source='payload' destination='$painter_user/Mixed'/>")},
                 {"Mixed.plugin", "ann's"},
                 {"payload", "1.0"}});
    for (const char* end : {" ", "\t", "/ "}) {
        SCOPED_TRACE(testing::PrintToString(end));
        asUser(ann, [&] {
            ASSERT_EQ(install(path), kSuccess);
            query(userDB(ann), "UPDATE Tb_FilePath SET FilePath='" + at("/Applications/Painter 25/Painter.app") + end +
                                   "' WHERE FilePath LIKE '%/payload'");
            EXPECT_EQ(remove(handle), kErrStoredPathsSkipped);
        });
        EXPECT_EQ(contentOf(program), "program");
    }
}

// The file operations reach one item however its path is spelled, so a stored path is judged in that one form: an
// empty or "." component or a trailing "/" names the product's program all the same, and a folder that holds the
// library's data, a home or a bundle is no record's to take away. She may change the product and her home herself,
// so only the rule stands between her edited row and what the library would delete for her.
TEST_F(PlacesTest, EverySpellingOfAStoredPathIsJudgedAsTheItemThatItNames) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, for a program that belongs to an account of its own";
    asRoot([] {});
    const auto bundle = at("/Applications/Painter 25/Painter.app");
    const auto program = writeFile(bundle + "/Contents/MacOS/Painter", "program", 0755);
    for (const auto& item : std::filesystem::recursive_directory_iterator(at("/Applications/Painter 25")))
        ASSERT_EQ(::chown(item.path().c_str(), ann.uid, ann.uid), 0);
    ASSERT_EQ(::chown(at("/Applications/Painter 25").c_str(), ann.uid, ann.uid), 0);
    // Each case has an extension of its own, as what the last one left stays.
    const auto packageOf = [](const std::string& name) {
        return package(name + ".tarn", {{"package.pavo", pavo(name, "<file source='" + name +
                                                                        ".plugin' destination='$quimbaplug-ins'/><file "
                                                                        "source='payload' destination='$painter_user/" +
                                                                        name +
                                                                        "'/><file source='P/' destination='$painter_"
                                                                        "user/" +
                                                                        name + "P' file-type='plugin'/>")},
                                        {name + ".plugin", "ann's"},
                                        {"payload", "1.0"},
                                        {"P/code"}});
    };
    const auto data = ann.home + "/Library/Application Support";
    const struct {
        const char* row;  // of the file, or of the plug-in's folder that is taken away whole
        std::string target;
    } cases[] = {
        {"payload", at("/Applications/Painter 25//Painter.app/Contents/MacOS/Painter")},
        {"P/", at("/Applications/Painter 25//Painter.app")},
        {"P/", at("/Applications/Painter 25/./Painter.app")},
        {"P/", bundle + '/'},
        {"P/", bundle},
        {"P/", ann.home + "/Library//Application Support"},
        {"P/", data + "/Corvane/MORO"},
        {"P/", data + "/Corvane/./MORO/"},
        {"P/", ann.home},
        {"P/", ann.home + "//"},
    };
    int count = 0;
    for (const auto& [row, target] : cases) {
        SCOPED_TRACE(target);
        const auto name = "Spelled" + std::to_string(++count);
        const auto path = packageOf(name);
        asUser(ann, [&, row = std::string(row), &target = target] {
            ASSERT_EQ(install(path), kSuccess);
            query(userDB(ann), "UPDATE Tb_FilePath SET FilePath='" + target + "' WHERE FilePath LIKE '%/" +
                                   (row == "payload" ? row : name + row) + "'");
            EXPECT_EQ(remove(handle), kErrStoredPathsSkipped);
            EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), target.c_str());
        });
        ASSERT_EQ(contentOf(program), "program");
        ASSERT_TRUE(exists(userDB(ann)));
    }
    const auto path = packageOf("Spelled");
    asUser(ann, [&] { EXPECT_EQ(install(path), kSuccess); });
}

// All may write the shared folder, so the folders below it may be anyone's. A machine-wide item is meant for every
// user: root places it only in folders of root's, or in those that the install makes, never where an account could
// swap it for code of its own. An ordinary user's install would need the helper there, which is not asked either.
TEST_F(PlacesTest, AMachineWideItemGoesOnlyIntoFoldersThatRootOwns) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, for folders that belong to accounts of their own";
    const auto shared = at("/Users/Shared");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const auto path = package("tool.tarn", {{"package.pavo", pavo("Tool", "<file source='tool.sh' destination='"
                                                                          "$usersharedfolder/Corvane/Tools'/>")},
                                            {"tool.sh", "root's tool"}});
    const auto corvane = shared + "/Corvane";
    const auto tools = corvane + "/Tools";
    const auto makeFolders = [&](const platform::Account& owner, mode_t mode) {
        inProcessOf(owner, [&] {
            makeFolder(tools);
            ASSERT_EQ(::chmod(corvane.c_str(), mode), 0);
        });
    };

    const struct {
        const platform::Account& owner;
        mode_t mode;
        const platform::Account& installer;
    } refused[] = {{ann, 0755, superuser}, {superuser, 0777, superuser}, {bob, 0755, ann}, {ann, 0755, ann}};
    for (const auto& [owner, mode, installer] : refused) {
        SCOPED_TRACE(owner.login + ' ' + std::to_string(mode) + ' ' + installer.login);
        std::filesystem::remove_all(corvane);
        makeFolders(owner, mode);
        const auto launches = launcher.launchCount();
        const auto installs = [&] {
            EXPECT_EQ(install(path), kErrCreateFolderFailed);
            EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), corvane.c_str());
            EXPECT_EQ(stateOf(handle), ExtensionState::NotInstalled);
        };
        installer.uid == 0 ? asRoot(installs) : asUser(installer, installs);
        EXPECT_EQ(launcher.launchCount(), launches);
        EXPECT_THAT(treeOf(corvane), testing::ElementsAre("Tools/"));
    }

    // A folder that others may write but not take from, such as the shared folder itself, serves as well.
    for (const mode_t mode : {mode_t{0}, mode_t{01777}, mode_t{0755}}) {
        SCOPED_TRACE(mode);
        std::filesystem::remove_all(corvane);
        if (mode != 0)
            makeFolders(superuser, mode);
        asRoot([&] {
            ASSERT_EQ(install(path), kSuccess);
            EXPECT_EQ(contentOf(tools + "/tool.sh"), "root's tool");
            for (const auto& item : {corvane, tools, tools + "/tool.sh"})
                EXPECT_EQ(ownerOf(item), 0u) << item;
            EXPECT_EQ(remove(handle), kSuccess);
        });
    }

    // A disable takes the folders that the install made, and she may make them again before the enable.
    std::filesystem::remove_all(corvane);
    asRoot([&] {
        ASSERT_EQ(install(path), kSuccess);
        ASSERT_EQ(disable(handle), kSuccess);
        ASSERT_FALSE(exists(corvane));
        makeFolders(ann, 0755);
        EXPECT_EQ(enable(handle), kErrCreateFolderFailed);
        EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), corvane.c_str());
        EXPECT_EQ(stateOf(handle), ExtensionState::Disabled);
    });
    EXPECT_THAT(treeOf(corvane), testing::ElementsAre("Tools/"));

    // The folders of a product that an account installed are that account's, below its own.
    const auto product = sample::kPainter.folder();
    for (const auto& item : std::filesystem::recursive_directory_iterator(product))
        ASSERT_EQ(::lchown(item.path().c_str(), ann.uid, ann.uid), 0);
    ASSERT_EQ(::chown(product.c_str(), ann.uid, ann.uid), 0);
    inProcessOf(ann, [&] { makeFolder(product + "/Tools"); });
    const auto toProduct = package("product.tarn", {{"package.pavo", pavo("Product", "<file source='tool.sh' "
                                                                                     "destination='$painter/Tools'/>")},
                                                    {"tool.sh", "root's tool"}});
    asRoot([&] {
        ASSERT_EQ(install(toProduct), kSuccess);
        EXPECT_EQ(contentOf(product + "/Tools/tool.sh"), "root's tool");
    });
}

// A link is judged where it is placed. One that stays in the package where it was packed climbs out of its destination
// once it is placed nearer the top of the disk than it was packed.
TEST_F(PlacesTest, ALinkIsJudgedWhereItIsPlaced) {
    const OutsideFolder outside;
    // A deep folder of the package, copied under its own name, with a link that climbs to the top of the disk.
    std::string deep = "payload";
    std::string up;
    for (int level = 0; level < 16; ++level) {
        deep += "/p" + std::to_string(level);
        up += "../";
    }
    const auto toEtc = package(
        "deep.tarn", {{"package.pavo", pavo("Deep", "<file source='" + deep + "' destination='$painter/Deep'/>")},
                      {deep + "/file", "x"},
                      zipLink(deep + "/up", up + "../etc")});
    // A plug-in packed as deep as it is placed, whose link would name the file beside the root from its place.
    const auto quimba = at("/Library/Application Support/Corvane/Common/Plug-ins/7.0/Quimba");
    const auto toOutside = std::filesystem::path(outside.file).lexically_relative(quimba + "/Deep.plugin").string();
    std::string packed;
    for (size_t at = toOutside.find(".."); at != std::string::npos; at = toOutside.find("..", at + 2))
        packed += "d/";
    packed += "Deep.plugin";
    const auto plugIn = [&](const std::string& name, const ZipEntries& entries) {
        auto all = entries;
        all.push_back({"package.pavo",
                       pavo(name, "<file source='" + packed + "' destination='$quimbaplug-ins' file-type='plugin'/>")});
        return package(name + ".tarn", all);
    };
    const auto shallower = plugIn("Shallower", {{packed + "/code", "x"}, zipLink(packed + "/up", toOutside)});

    asRoot([&] {
        for (const auto& path : {toEtc, shallower}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(install(path), kErrUnpackTarnFailed);
            EXPECT_EQ(stateOf(handle), ExtensionState::NotInstalled);
        }
    });
    EXPECT_FALSE(exists(sample::kPainter.folder() + "/Deep"));
    EXPECT_FALSE(exists(quimba + "/Deep.plugin"));
    EXPECT_EQ(outside.state(), outside.made);

    // Links that stay within, one of them through another.
    const auto within = plugIn("Within", {{packed + "/Versions/A/code", "x"},
                                          zipLink(packed + "/Current", "Versions/A"),
                                          zipLink(packed + "/code", "Current/code")});
    asRoot([&] {
        ASSERT_EQ(install(within), kSuccess);
        EXPECT_TRUE(std::filesystem::is_symlink(quimba + "/Deep.plugin/code"));
        EXPECT_EQ(contentOf(quimba + "/Deep.plugin/code"), "x");
    });
}

// What an enable puts back goes only where an install would place it now, however the folders came there since the
// disable: another account's folder at or above a machine-wide item stops it as it stops an install, before or while
// it copies, and her folder and all that lies beside the extension's place stay as they were. What the install placed
// for an account through the helper comes back whole, links included.
TEST_F(PlacesTest, AnEnablePutsBackOnlyWhereAnInstallWouldPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, for folders that belong to accounts of their own";
    const auto shared = at("/Users/Shared");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ZipEntries bigEntries{{"tool.sh", "root's tool"}};
    for (int index = 0; index < 400; ++index)
        bigEntries.push_back({"big/f" + std::to_string(index), "root's " + std::to_string(index)});
    bigEntries.push_back(
        {"package.pavo", pavo("Big", "<file source='big/' destination='$usersharedfolder/Corvane/Big'/>"
                                     "<file source='tool.sh' destination='$usersharedfolder/Tools2'/>")});
    const auto big = package("big.tarn", bigEntries);
    const auto plugIn = [](const std::string& name, const std::string& source, const std::string& destination) {
        return package(name + ".tarn", {{"package.pavo", pavo(name, "<file source='" + source + "' destination='" +
                                                                        destination + "' file-type='plugin'/>")},
                                        {"pkg/tool.sh", "root's tool"}});
    };
    const auto content = plugIn("Content", "pkg/", "$usersharedfolder/Plug");
    const auto whole = plugIn("Whole", "pkg", "$usersharedfolder");
    const auto quimba = at("/Library/Application Support/Corvane/Common/Plug-ins/7.0/Quimba");
    const auto mixed =
        package("mixedset.tarn",
                {{"package.pavo", pavo("MixedSet", "<file source='payload' destination='$painter_user/MixedSet'/><file "
                                                   "source='MlSet' destination='$quimbaplug-ins'/>")},
                 {"payload", "1.0"},
                 {"MlSet/a.dat", "a"},
                 zipLink("MlSet/l.dat", "a.dat")});

    // Each item below the shared folder and the machine's plug-ins, with its kind, mode, owner and bytes.
    const auto snapshot = [&] {
        std::map<std::string, std::string> items;
        for (const auto& top : {shared, quimba}) {
            std::error_code error;
            for (std::filesystem::recursive_directory_iterator item(top, error), end; !error && item != end;
                 item.increment(error)) {
                const auto path = item->path().string();
                if (path.ends_with(".tarn"))
                    continue;
                auto facts = std::to_string(modeOf(path)) + ' ' + std::to_string(ownerOf(path));
                if (item->is_symlink())
                    facts += " -> " + std::filesystem::read_symlink(path).string();
                else if (item->is_regular_file())
                    facts += ' ' + contentOf(path);
                items[path] = facts;
            }
        }
        return items;
    };
    const auto annMakes = [&](const std::string& folder, bool withNote = true) {
        inProcessOf(ann, [&] {
            makeFolder(folder);
            if (withNote)
                writeFile(folder + "/note.txt", "ann's note", 0600);
        });
    };

    const struct {
        const char* name;
        const char* extension;
        const std::string& package;
        std::function<void()> beforeEnable;  // once the disable took the files
        std::string raced;                   // what ann makes once the first files are back
        bool byAnn;
        KivoStatus status;
        std::string named;  // in the return data of a refusal
        std::vector<std::string> placed;
    } cases[] = {
        {"into nothing",
         "Big",
         big,
         [] {},
         "",
         false,
         kSuccess,
         "",
         {"Corvane/Big/f0", "Corvane/Big/f399", "Tools2/tool.sh"}},
        {"into root's folder",
         "Big",
         big,
         [&] { makeFolder(shared + "/Tools2"); },
         "",
         false,
         kSuccess,
         "",
         {"Tools2/tool.sh"}},
        {"into the folder of the shared folder's owner",
         "Big",
         big,
         [&] {
             ASSERT_EQ(::chown(shared.c_str(), ann.uid, ann.gid), 0);
             annMakes(shared + "/Tools2", false);
         },
         "",
         false,
         kSuccess,
         "",
         {"Tools2/tool.sh"}},
        {"her folder made while it copies",
         "Big",
         big,
         [] {},
         shared + "/Tools2",
         false,
         kErrCreateFolderFailed,
         shared + "/Tools2",
         {}},
        {"her folder where the content goes",
         "Content",
         content,
         [&] { annMakes(shared + "/Plug"); },
         "",
         false,
         kErrFolderInPlaceOfFile,
         shared + "/Plug/",
         {}},
        {"her folder where the plug-in goes",
         "Whole",
         whole,
         [&] { annMakes(shared + "/pkg"); },
         "",
         false,
         kErrFolderInPlaceOfFile,
         shared + "/pkg",
         {}},
        {"her own link in the machine folder", "MixedSet", mixed, [] {}, "", true, kSuccess, "", {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        for (const auto& item : {"Corvane", "Tools2", "Plug", "pkg"})
            std::filesystem::remove_all(shared + '/' + item);
        ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
        const std::function<void(const Body&)> enabler = [&](const Body& body) {
            each.byAnn ? asUser(ann, body) : asRoot(body);
        };
        enabler([&] {
            ASSERT_EQ(install(each.package), kSuccess);
            ASSERT_EQ(disable(handle), kSuccess);
        });
        each.beforeEnable();
        auto expected = snapshot();
        // In the enable's own process, once the first of its files are back.
        onProgress = [&, isRaced = each.raced.empty()](int) mutable {
            if (isRaced || std::ranges::none_of(treeOf(shared), [](const std::string& entry) {
                    return entry.find("Big/f") != std::string::npos;
                }))
                return;
            annMakes(each.raced, false);
            isRaced = true;
        };
        enabler([&] {
            ASSERT_EQ(KivoGetExtensionHandleByName(each.extension, &handle), kSuccess);
            EXPECT_EQ(enable(handle), each.status);
            if (each.status < 0) {
                EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), each.named.c_str());
                EXPECT_EQ(stateOf(handle), ExtensionState::Disabled);
            }
        });
        onProgress = nullptr;
        const auto after = snapshot();
        if (!each.raced.empty()) {
            ASSERT_TRUE(after.contains(each.raced)) << "she made no folder while the enable copied";
            EXPECT_EQ(ownerOf(each.raced), ann.uid);
            EXPECT_THAT(treeOf(each.raced), IsEmpty());
            expected[each.raced] = after.at(each.raced);
        }
        std::vector<std::string> changed;
        for (const auto& [path, facts] : expected) {
            if (!after.contains(path) || after.at(path) != facts)
                changed.push_back(path);
        }
        // A refusal leaves nothing of its own either.
        for (const auto& [path, facts] : after) {
            if (each.status < 0 && !expected.contains(path))
                changed.push_back(path);
        }
        EXPECT_THAT(changed, IsEmpty());
        for (const auto& item : each.placed) {
            const auto path = std::string(shared).append(1, '/').append(item);
            EXPECT_EQ(contentOf(path), item.starts_with("Tools2") ? "root's tool" : "root's " + item.substr(13));
            EXPECT_EQ(ownerOf(path), 0u) << item;
        }
        if (each.byAnn) {
            std::error_code error;
            EXPECT_EQ(std::filesystem::read_symlink(quimba + "/MlSet/l.dat", error), "a.dat");
            EXPECT_EQ(contentOf(quimba + "/MlSet/a.dat"), "a");
        }
        enabler([&] {
            ASSERT_EQ(KivoGetExtensionHandleByName(each.extension, &handle), kSuccess);
            // A folder that she made where the extension's stood is hers, and the removal passes it over.
            const auto hersIn = [&](const std::string& folder) {
                auto tree = treeOf(folder);
                const auto inFolder = folder + '/';
                std::erase_if(tree, [&](const std::string& entry) { return ownerOf(inFolder + entry) != ann.uid; });
                return tree;
            };
            std::map<std::string, std::vector<std::string>> hers;
            for (const auto& name : {"Tools2", "Plug", "pkg"}) {
                if (const auto folder = shared + '/' + name; exists(folder) && ownerOf(folder) == ann.uid)
                    hers[folder] = hersIn(folder);
            }
            const auto removed = remove(handle);
            if (hers.empty()) {
                EXPECT_GE(removed, 0);
                return;
            }
            EXPECT_EQ(removed, kErrStoredPathsSkipped);
            for (const auto& [folder, tree] : hers) {
                EXPECT_EQ(ownerOf(folder), ann.uid) << folder;
                EXPECT_EQ(hersIn(folder), tree) << folder;
            }
        });
    }
    ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
}

// A folder that stands where a machine-wide plug-in or its content goes is no fit place when another account made it
// or others may write it, even with nothing in it: root's install, its install for all users and the enable after
// either stop with the install's status, and the folder stays as it was, through the removal too.
TEST_F(PlacesTest, AnEmptyOrOpenFolderWhereAMachinePlugInGoesStopsEveryRoad) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, for folders that belong to accounts of their own";
    const auto shared = at("/Users/Shared");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const auto plugIn = [](const std::string& name, const std::string& source, const std::string& destination) {
        return package(name + ".tarn", {{"package.pavo", pavo(name, "<file source='" + source + "' destination='" +
                                                                        destination + "' file-type='plugin'/>")},
                                        {"pkg/tool.sh", "root's tool"}});
    };
    const struct {
        const char* extension;
        std::string package;
        std::string folder;
    } places[] = {
        {"Content", plugIn("Content", "pkg/", "$usersharedfolder/Plug"), shared + "/Plug"},
        {"Whole", plugIn("Whole", "pkg", "$usersharedfolder"), shared + "/pkg"},
    };
    const std::function<void(const std::string&)> makers[] = {
        [&](const std::string& folder) { inProcessOf(ann, [&] { makeFolder(folder); }); },
        [&](const std::string& folder) { makeFolder(folder, 0777); },
    };
    const auto installForAll = [&](const std::string& path) {
        char code[kSubErrorCodeSize] = "";
        std::string text(kLongTextSize, '\0');
        return KivoInstallExtensionForAll(path.c_str(), nullptr, &handle, code, text.data(), "Unknown", kSession);
    };
    const auto isRefusal = [](KivoStatus status) {
        return status == kErrCreateFolderFailed || status == kErrFolderInPlaceOfFile;
    };
    for (const auto& place : places) {
        for (size_t maker = 0; maker < std::size(makers); ++maker) {
            for (const bool forAll : {false, true}) {
                SCOPED_TRACE(place.folder + (maker == 0 ? " of ann's" : " open to all") +
                             (forAll ? ", for all users" : ""));
                std::filesystem::remove_all(place.folder);
                const auto installed = [&] { return forAll ? installForAll(place.package) : install(place.package); };
                const auto folderIsAsMade = [&] {
                    EXPECT_THAT(treeOf(place.folder), IsEmpty());
                    EXPECT_EQ(ownerOf(place.folder), maker == 0 ? ann.uid : 0u);
                    EXPECT_EQ(modeOf(place.folder) & 07777, maker == 0 ? 0755u : 0777u);
                };
                asRoot([&] {
                    makers[maker](place.folder);
                    if (forAll) {
                        // No machine-wide item is installed for all users, nor enabled so.
                        const auto status = installed();
                        EXPECT_TRUE(isRefusal(status) || status == kErrCannotInstallForAll) << status;
                        folderIsAsMade();
                        return;
                    }
                    EXPECT_PRED1(isRefusal, installed()) << "install";
                    folderIsAsMade();
                    std::filesystem::remove_all(place.folder);

                    ASSERT_EQ(installed(), kSuccess);
                    ASSERT_EQ(KivoGetExtensionHandleByName(place.extension, &handle), kSuccess);
                    ASSERT_EQ(disable(handle), kSuccess);
                    ASSERT_FALSE(exists(place.folder));
                    makers[maker](place.folder);
                    EXPECT_PRED1(isRefusal, enable(handle)) << "enable";
                    EXPECT_EQ(stateOf(handle), ExtensionState::Disabled);
                    folderIsAsMade();
                    // Nor does the removal take her folder away, which it leaves as a stored path passed over; a
                    // folder of root's own goes with the extension.
                    EXPECT_EQ(remove(handle), maker == 0 ? kErrStoredPathsSkipped : kSuccess) << "remove";
                    if (maker == 0) {
                        EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), place.folder.c_str());
                        folderIsAsMade();
                    }
                    EXPECT_NE(KivoGetExtensionHandleByName(place.extension, &handle), kSuccess);
                    std::filesystem::remove_all(place.folder);
                });
            }
        }
    }
    ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
}

// A folder that another account makes where a whole plug-in folder goes, once the checks are done and as the plug-in
// takes its place, stops each road that puts it there with the install's status. Her folder and note stay as she made
// them, and nothing of the extension is left; without her the same roads place the plug-in.
TEST_F(PlacesTest, AFolderMadeWhereAPlugInGoesAsItIsPlacedStopsEveryRoad) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, for folders that belong to accounts of their own";
    const auto shared = at("/Users/Shared");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const auto folder = shared + "/pkg";
    const auto note = folder + "/note.txt";
    const auto whole = wholePlugIn();
    const auto installForAll = [&] {
        char code[kSubErrorCodeSize] = "";
        std::string text(kLongTextSize, '\0');
        return KivoInstallExtensionForAll(whole.c_str(), nullptr, &handle, code, text.data(), "Unknown", kSession);
    };
    const auto named = [&] { return KivoGetExtensionHandleByName("Whole", &handle) == kSuccess; };
    const auto parked = [&] {
        asRoot([&] {
            ASSERT_EQ(install(whole), kSuccess);
            setApplications({sample::kPelloro});
            ASSERT_EQ(KivoRefreshPPList(), kSuccess);
            ASSERT_TRUE(named());
            ASSERT_EQ(stateOf(handle), ExtensionState::DisabledUninstall);
        });
    };
    // Its host comes back while the library runs.
    const auto migrated = [] {
        setApplications({sample::kPelloro, {"Painter", "PNTR", "26.0.0"}});
        return KivoMigrationExtensions();
    };
    const struct {
        const char* name;
        Body before;  // as root, with nobody else at work
        std::function<KivoStatus()> act;
        ExtensionState refusedState;  // NotInstalled where the name finds none
        bool isPassedOver = false;    // the call answers 0 all the same
    } roads[] = {
        {"root's first install", [] {}, [&] { return install(whole); }, ExtensionState::NotInstalled},
        {"the install over its disabled self",
         [&] {
             asRoot([&] {
                 ASSERT_EQ(install(whole), kSuccess);
                 ASSERT_EQ(disable(handle), kSuccess);
             });
         },
         [&] { return install(whole); }, ExtensionState::Disabled},
        {"the enable for all users",
         [&] {
             for (const auto& account : {ann, bob})
                 inProcessOf(account, [&] { makeFolder(account.home + "/Library/Application Support/Corvane"); });
             asRoot([&] {
                 ASSERT_EQ(installForAll(), kSuccess);
                 ASSERT_TRUE(named());
                 ASSERT_EQ(disable(handle), kSuccess);
             });
         },
         [&] { return named() ? enable(handle) : kErrExtensionNotFound; }, ExtensionState::Disabled},
        {"the migration's enable", parked, migrated, ExtensionState::DisabledUninstall, true},
    };
    for (const auto& road : roads) {
        for (const bool isRaced : {false, true}) {
            SCOPED_TRACE(std::string(road.name) + (isRaced ? ", raced" : ""));
            std::filesystem::remove_all(folder);
            setApplications(sample::kApplications);
            road.before();
            bool hasRaced = false;
            const Body racer = [&] {
                if (!isRaced || std::exchange(hasRaced, true))
                    return;
                inProcessOf(ann, [&] { writeFile(note, "ann's note", 0600); });
            };
            asUserStoppedAt(
                "item-placing", superuser, racer,
                [&] {
                    const auto status = road.act();
                    if (!isRaced) {
                        EXPECT_EQ(status, kSuccess);
                        return;
                    }
                    if (road.isPassedOver) {
                        EXPECT_EQ(status, kSuccess);
                    } else {
                        EXPECT_TRUE(status == kErrCreateFolderFailed || status == kErrFolderInPlaceOfFile) << status;
                    }
                    EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), folder.c_str());
                    EXPECT_EQ(named() ? stateOf(handle) : ExtensionState::NotInstalled, road.refusedState);
                },
                kInstallerAgent);
            if (isRaced) {
                ASSERT_TRUE(hasRaced) << "the road placed nothing";
                EXPECT_THAT(treeOf(folder), testing::ElementsAre("note.txt"));
                EXPECT_EQ(ownerOf(folder), ann.uid);
                EXPECT_EQ(modeOf(folder), 0755);
                EXPECT_EQ(contentOf(note), "ann's note");
                EXPECT_EQ(ownerOf(note), ann.uid);
                EXPECT_EQ(modeOf(note), 0600);
            } else {
                EXPECT_EQ(contentOf(folder + "/tool.sh"), "root's tool");
                EXPECT_EQ(ownerOf(folder), 0u);
            }
            EXPECT_THAT(treeOf(shared), testing::Not(testing::Contains(testing::HasSubstr(".kivo-"))));
            std::filesystem::remove_all(folder);
            asRoot([&] {
                if (named()) {
                    EXPECT_GE(remove(handle), 0);
                }
            });
        }
    }
    setApplications(sample::kApplications);
}

// An account's own extension in the shared folder is hers to update and remove, since her install made its folder and
// recorded it; a folder that another account made there stays out of her reach.
TEST_F(PlacesTest, AnAccountUpdatesHerOwnFolderInTheSharedFolderAndNoOneElses) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, for folders that belong to accounts of their own";
    const auto shared = at("/Users/Shared");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const auto kit = [](const std::string& folder, const std::string& version) {
        auto descriptor = pavo(folder, "<file source='kit.txt' destination='$usersharedfolder/" + folder + "'/>");
        descriptor.replace(descriptor.find("version='1.0'"), 13, "version='" + version + "'");
        return package(folder + version + ".tarn", {{"package.pavo", descriptor}, {"kit.txt", version}});
    };
    asUser(ann, [&] {
        ASSERT_EQ(install(kit("ShKit", "1.0")), kSuccess);
        EXPECT_EQ(ownerOf(shared + "/ShKit"), ann.uid);
        EXPECT_EQ(install(kit("ShKit", "2.0")), kSuccess);
        EXPECT_EQ(contentOf(shared + "/ShKit/kit.txt"), "2.0");
        EXPECT_EQ(remove(handle), kSuccess);
        EXPECT_FALSE(exists(shared + "/ShKit"));
    });
    inProcessOf(bob, [&] { writeFile(shared + "/BobKit/note.txt", "bob's note", 0644); });
    asUser(ann, [&] { EXPECT_EQ(install(kit("BobKit", "1.0")), kErrCreateFolderFailed); });
    EXPECT_THAT(treeOf(shared + "/BobKit"), testing::ElementsAre("note.txt"));
    EXPECT_EQ(contentOf(shared + "/BobKit/note.txt"), "bob's note");
}

// Through our helper and through the product's own, which copies a folder's files one request each.
class HelperRoadTest : public PlacesTest, public testing::WithParamInterface<HelperCalls> {
protected:
    HelperRoadTest() { serve(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(, HelperRoadTest, testing::Values(HelperCalls::Ours, HelperCalls::Products), nameOfCalls);

// A mixed extension of an ordinary user places its machine file through the helper, which the machine database records;
// the helper is later asked for that file only, whatever the user's own database says.
TEST_P(HelperRoadTest, AMixedExtensionReachesItsMachineFileThroughTheHelperAndNoOther) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, for a machine folder that ann may not write herself";
    asRoot([] {});
    const auto machineFolder = at("/Library/Application Support/Corvane/Common/Plug-ins/7.0/Quimba");
    const auto rootsPlugin = writeFile(machineFolder + "/Root.plugin", "root's", 0644);
    const auto machineFile = machineFolder + "/Mixed.plugin";
    const auto packageOf = [](const std::string& version, const std::string& content) {
        auto descriptor = pavo("Mixed", "<file source='Mixed.plugin' destination='$quimbaplug-ins'/><file "
                                        "source='payload' destination='$painter_user/Mixed'/>");
        descriptor.replace(descriptor.find("version='1.0'"), 13, "version='" + version + "'");
        return package("mixed" + version + ".tarn",
                       {{"package.pavo", descriptor}, {"Mixed.plugin", content}, {"payload", version}});
    };
    const auto path = packageOf("1.0", "ann's");
    const auto update = packageOf("2.0", "ann's too");
    const auto placed = [&] {
        return query(helperRecord, "SELECT UserUID, ExtName, FilePath FROM Tb_HelperPlacedPath ORDER BY FilePath");
    };
    asUser(ann, [&] {
        ASSERT_EQ(install(path), kSuccess);
        EXPECT_EQ(contentOf(machineFile), "ann's");
        // Only the calls of our own name the extension that the helper places for.
        const auto* named = GetParam() == HelperCalls::Ours ? "|Mixed|" : "||";
        EXPECT_THAT(placed(), testing::ElementsAre(std::to_string(ann.uid) + named + machineFile));
        EXPECT_EQ(disable(handle), kSuccess);
        EXPECT_FALSE(exists(machineFile));
        EXPECT_EQ(enable(handle), kSuccess);
        EXPECT_EQ(contentOf(machineFile), "ann's");
        EXPECT_EQ(install(update), kSuccess);
        EXPECT_EQ(contentOf(machineFile), "ann's too");
        EXPECT_EQ(remove(handle), kSuccess);
        EXPECT_FALSE(exists(machineFile));
        EXPECT_THAT(placed(), IsEmpty());

        ASSERT_EQ(install(path), kSuccess);
        query(userDB(ann),
              "UPDATE Tb_FilePath SET FilePath='" + rootsPlugin + "' WHERE FilePath='" + machineFile + "'");
        EXPECT_EQ(disable(handle), kErrStoredPathsSkipped);
        EXPECT_EQ(enable(handle), kErrStoredPathsSkipped);
        EXPECT_EQ(remove(handle), kErrStoredPathsSkipped);
    });
    EXPECT_EQ(contentOf(rootsPlugin), "root's");
    EXPECT_EQ(modeOf(rootsPlugin), 0644);
    EXPECT_EQ(contentOf(machineFile), "ann's") << "its row named another file, so it stays";
}

// The migration passes over an extension whose enable is refused, at the start-up and in its own call alike: the host
// starts, and the refusal stays in the log and the return data.
TEST_F(PlacesTest, AStartUpPassesOverAnEnableThatTheMigrationWasRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, for folders that belong to accounts of their own";
    const auto shared = at("/Users/Shared");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const auto folder = shared + "/pkg";
    const auto whole = wholePlugIn();
    for (const char* source : {kSyncAgent, kInstallerAgent}) {
        SCOPED_TRACE(source);
        setApplications(sample::kApplications);
        asRoot([&] { ASSERT_EQ(install(whole), kSuccess); });
        setApplications({sample::kPelloro});
        asRoot([&] { ASSERT_EQ(KivoRefreshPPList(), kSuccess); });
        inProcessOf(ann, [&] { writeFile(folder + "/note.txt", "ann's note", 0600); });
        setApplications({sample::kPelloro, {"Painter", "PNTR", "26.0.0"}});
        // The start-up itself answers 0, which asUser checks.
        asUser(
            superuser,
            [&] {
                ASSERT_EQ(KivoGetExtensionHandleByName("Whole", &handle), kSuccess);
                EXPECT_EQ(stateOf(handle), ExtensionState::DisabledUninstall);
            },
            source);
        EXPECT_EQ(contentOf(folder + "/note.txt"), "ann's note");
        EXPECT_EQ(ownerOf(folder), ann.uid);
        asRoot([&] {
            EXPECT_EQ(KivoMigrationExtensions(), kSuccess);
            EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), folder.c_str());
            ASSERT_EQ(KivoGetExtensionHandleByName("Whole", &handle), kSuccess);
            EXPECT_GE(remove(handle), kErrStoredPathsSkipped);
        });
        std::filesystem::remove_all(folder);
    }
    setApplications(sample::kApplications);
}

}  // namespace

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "TarnTest.h"
#include "hostconfig/PlugInCfgEditor.h"

namespace engine {
namespace {

using namespace testing;

using OrdinaryExtensionTest = TarnTest;

class OrdinaryLifeCycleTest : public TarnTest, public WithParamInterface<Road> {};
ON_EVERY_ROAD(OrdinaryLifeCycleTest);

TEST_P(OrdinaryLifeCycleTest, FilesAndRowsFollowEachOperation) {
    take(GetParam());
    const bool isSystem = GetParam() != Road::User;
    const auto folder = isSystem ? painterApp : painterUser;
    const std::string token = isSystem ? "$painter" : "$painter_user";
    const auto version = [&](const std::string& number, const std::string& script) {
        return tarn({.version = number,
                     .files = "<file source='A.TXT' destination='$own'/><file source='lib' destination='$own'/>",
                     .elements = "<file-tokens><token name='own' definition='" + token + "/Ext'/></file-tokens>"},
                    {{"lib/" + script, "code"}, {"lib/empty/"}});
    };
    writeFile(folder + "/mine.txt");

    ASSERT_EQ(install(version("1.0", "old.js")), kSuccess);
    const auto first = handle;
    EXPECT_EQ(handle.isSystem, isSystem);
    EXPECT_EQ(stateOf(handle), ExtensionState::Enabled);
    EXPECT_THAT(treeOf(folder + "/Ext/lib"), ElementsAre("empty/", "old.js"));
    EXPECT_THAT(
        keptPackage(handle),
        StartsWith((isSystem ? context().m_systemZentuStorePath : context().m_userZentuStorePath) + "/Painter/ext_2"));
    EXPECT_THAT(rowsOf(handle, "Tb_ExtFileMap", "ExtID"), SizeIs(5));

    // A reinstall from the kept copy keeps it; an update keeps only its own.
    const auto firstCopy = keptPackage(handle);
    ASSERT_EQ(install(firstCopy), kSuccess);
    EXPECT_EQ(keptPackage(handle), firstCopy);
    EXPECT_TRUE(exists(firstCopy));
    ASSERT_EQ(install(version("2.0", "new.js")), kSuccess);
    EXPECT_EQ(handle, first);
    EXPECT_THAT(rowsOf(handle, "Tb_ExtBasicInfo", "ExtVersion"), ElementsAre("2.0"));
    EXPECT_FALSE(exists(firstCopy));
    EXPECT_TRUE(exists(keptPackage(handle)));
    EXPECT_FALSE(exists(folder + "/Ext/lib/old.js"));
    const auto installed = treeOf(folder);
    const auto records = allRows(dbTypeOf(isSystem));

    ASSERT_EQ(disable(handle), kSuccess);
    EXPECT_EQ(stateOf(handle), ExtensionState::Disabled);
    EXPECT_THAT(treeOf(folder), ElementsAre("mine.txt"));

    ASSERT_EQ(enable(handle), kSuccess);
    EXPECT_EQ(treeOf(folder), installed);
    EXPECT_EQ(contentOf(folder + "/Ext/lib/new.js"), "code");
    EXPECT_EQ(allRows(dbTypeOf(isSystem)), records);

    const auto kept = keptPackage(handle);
    ASSERT_EQ(uninstall(handle), kSuccess);
    EXPECT_THAT(treeOf(folder), ElementsAre("mine.txt"));
    EXPECT_FALSE(exists(kept));
    expectNoRecords(dbTypeOf(isSystem));
}

// The same through our helper, which copies a folder's files in one request, and the product's, one request each.
class HelperRoadTest : public TarnTest, public WithParamInterface<HelperCalls> {
protected:
    HelperRoadTest() { serve(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(, HelperRoadTest, Values(HelperCalls::Ours, HelperCalls::Products), nameOfCalls);

TEST_P(HelperRoadTest, AUserInstallsIntoRootsFoldersThroughTheHelper) {
    SKIP_UNLESS_ROOT();
    const auto files = "<file source='a.txt' destination='$painter/Ext'/>";
    const auto first = at("/Users/Shared/first.tarn");
    std::filesystem::rename(tarn({.files = files}), first);
    const auto second = tarn({.version = "2.0", .files = files});
    runAs(ann, [&] {
        take(Road::User);
        ASSERT_EQ(install(first), kSuccess);
        EXPECT_EQ(ownerOf(keptPackage(handle)), 0u);
        ASSERT_EQ(install(second), kSuccess);
        ASSERT_EQ(disable(handle), kSuccess);
        EXPECT_THAT(treeOf(painterApp), IsEmpty());
        ASSERT_EQ(enable(handle), kSuccess);
        EXPECT_EQ(contentOf(painterApp + "/Ext/a.txt"), "2.0");
        ASSERT_EQ(uninstall(handle), kSuccess);
    });
    EXPECT_THAT(treeOf(painterApp), IsEmpty());
}

// A folder that the helper makes is built whole under a hidden name, its empty folders too, and takes its name once.
TEST_P(HelperRoadTest, TheHelperBuildsANewTreeBesideItsPlace) {
    SKIP_UNLESS_ROOT();
    const auto path = tarn({.files = "<file source='a.txt' destination='$painter/Ext'/><file source='lib' "
                                     "destination='$painter/Ext'/>"},
                           {{"lib/deep/code.js", "code"}, {"lib/empty/"}});
    runAs(ann, [&] {
        take(Road::User);
        ASSERT_EQ(install(path), kSuccess);
        EXPECT_THAT(treeOf(painterApp), ElementsAre("Ext/", "Ext/a.txt", "Ext/lib/", "Ext/lib/deep/",
                                                    "Ext/lib/deep/code.js", "Ext/lib/empty/"));
        ASSERT_EQ(uninstall(handle), kSuccess);
    });
    EXPECT_THAT(treeOf(painterApp), IsEmpty());
}

// The files go in the package's order: one into a folder that an earlier entry copies whole stays there.
TEST_F(OrdinaryExtensionTest, AFileIntoAWholeFolderOfAnEarlierEntryStays) {
    const auto path = tarn({.files = "<file source='P' destination='$painter_user/Ext' file-type='plugin'/>"
                                     "<file source='a.txt' destination='$painter_user/Ext/P'/>"},
                           {{"P/code.js", "code"}});
    ASSERT_EQ(install(path), kSuccess);
    EXPECT_THAT(treeOf(painterUser), ElementsAre("Ext/", "Ext/P/", "Ext/P/a.txt", "Ext/P/code.js"));
}

// A folder that the user may search but not list is written by the helper as one that the user may not write, and a
// new folder there is built beside its place as anywhere else. One that she may not even look at stays closed: the
// helper reaches what it acts on with her rights.
TEST_P(HelperRoadTest, TheHelperWritesWhereTheUserMayNotListButNotWhereSheMayNotLook) {
    SKIP_UNLESS_ROOT();
    using enum std::filesystem::perms;
    const auto around = std::filesystem::path(painterApp).parent_path().string();
    const struct {
        const char* name;
        std::string folder;
        std::filesystem::perms mode;
        bool isPlaced;
    } cases[] = {
        {"Unlisted", painterApp, owner_all | group_exec | others_exec, true},
        {"Unseen", around, owner_all, false},
    };
    for (const auto& [name, folder, mode, isPlaced] : cases) {
        SCOPED_TRACE(name);
        const auto path = tarn(
            {.name = name, .files = "<file source='a.txt' destination='$painter/" + std::string(name) + "/Deep'/>"});
        const auto before = std::filesystem::status(folder).permissions();
        std::filesystem::permissions(folder, mode);
        runAs(ann, [&, isPlaced = isPlaced] {
            take(Road::User);
            if (isPlaced)
                EXPECT_EQ(install(path), kSuccess);
            else
                EXPECT_LT(install(path), 0);
        });
        std::filesystem::permissions(folder, before);
        if (isPlaced)
            EXPECT_THAT(treeOf(painterApp + '/' + name), ElementsAre("Deep/", "Deep/a.txt"));
        else
            EXPECT_THAT(treeOf(painterApp), testing::Each(testing::Not(testing::HasSubstr(name))));
    }
}

TEST_F(OrdinaryExtensionTest, AFaultyUpdateLeavesTheOldVersionWorking) {
    ASSERT_EQ(install(tarn({})), kSuccess);
    const auto records = allRows(DbType::User);
    // The old file stands where this one needs a folder, which must not hide the fault behind it.
    const std::string blocked = "<file source='a.txt' destination='$painter_user/Ext/a.txt'/>";
    const std::pair<std::string, KivoStatus> cases[] = {
        {"<file source='gone' destination='$painter_user'/>", kErrPathNotFound},
        {"<file source='../a.txt' destination='$painter_user'/>", kErrInvalidPath},
        {"<file source='a.txt' destination='$unknown'/>", kErrUnknownDestinationToken},
        {"<file source='a.txt' destination='$painter_user/..'/>", kErrInvalidDestination},
        {"<file source='a.txt' destination='' file-type='FXRS'/>", kErrArchiveSizesUntrue},
        {blocked + "<file source='gone' destination='$painter_user'/>", kErrPathNotFound},
    };
    for (const auto& [files, status] : cases) {
        SCOPED_TRACE(files);
        EXPECT_EQ(install(tarn({.version = "2.0", .files = files})), status);
        EXPECT_EQ(contentOf(painterUser + "/Ext/a.txt"), "1.0");
        EXPECT_EQ(allRows(DbType::User), records);
    }

    // Past the copy: the new file goes and the old one is back.
    const auto storeFolder = context().m_userZentuStorePath + "/Painter";
    std::filesystem::rename(storeFolder, storeFolder + ".kept");
    writeFile(storeFolder);
    EXPECT_LT(install(tarn({.version = "2.0"})), 0);
    EXPECT_EQ(contentOf(painterUser + "/Ext/a.txt"), "1.0");
    EXPECT_THAT(treeOf(painterUser), ElementsAre("Ext/", "Ext/a.txt"));
    EXPECT_EQ(allRows(DbType::User), records);
    std::filesystem::remove(storeFolder);
    std::filesystem::rename(storeFolder + ".kept", storeFolder);

    ASSERT_EQ(install(tarn({.version = "2.0", .files = blocked})), kSuccess);
    EXPECT_EQ(contentOf(painterUser + "/Ext/a.txt/a.txt"), "2.0");
}

// An install edits its hosts' files once its files are placed, and an update takes the earlier version's edits out
// before. A failure at the copy, or past it, takes back what the install did, and gives an update's earlier version
// its edits back, whether it was enabled or not.
TEST_F(OrdinaryExtensionTest, AFailedInstallLeavesTheHostsFilesAsTheyWere) {
    execute(DbType::System, "INSERT INTO Tb_UserInfo VALUES(7,'bob','bob-guid')");
    const auto folviaUser = at("/Users/ann/Library/Preferences/Folvia 18");
    const auto plugIns = makeFolder(folvia->m_installFolder + "/Plug-Ins");
    const auto menus = [&](const char* locale) {
        return userCorvane + "/Pelloro 21/" + locale + "/Configuration/Menus/Menus.xml";
    };
    // As the library writes it, so that a change that is taken back leaves it as it was.
    for (const auto* locale : {"de_DE", "en_US"})
        writeFile(menus(locale), "<menubar>\n\t<menu id=\"File\">\n\t\t<menuitem id=\"Open\"/>\n\t\t<menuitem "
                                 "id=\"Close\"/>\n\t</menu>\n</menubar>\n");
    const auto plugIn = [](const std::string& type, const std::string& destination) {
        return [=](const std::string& version) {
            return Pavo{.version = version,
                        .files = "<file source='P' destination='" + destination + "' file-type='plugin'/>",
                        .attributes = "plugin-manager-type='" + type + "'",
                        .products = "<product name='Folvia' version='1'/>"};
        };
    };
    const struct {
        const char* name;
        std::function<Pavo(const std::string& version)> pavo;
        std::string hostFile;
        std::string linkToken;  // where only the new version has a file, and meets a link to a file
        std::string linkFolder;
        DbType records;
    } kinds[] = {
        {"configuration changes",
         [](const std::string& version) {
             return Pavo{.version = version,
                         .files = "<file source='a.txt' destination='$userdatafolder/Corvane/Ext'/>",
                         .elements = "<configuration-changes><menu-insert insertAfter='Open'><menuitem id='Item" +
                                     version + "'/></menu-insert></configuration-changes>",
                         .products = "<product name='Pelloro' version='21'/>"};
         },
         menus("en_US"), "$userdatafolder/Corvane/Ext", userCorvane + "/Ext", DbType::User},
        {"a user's plug-in", plugIn("current-user", "$folvia_user"), folviaUser + "/PluginConfig.txt", "$folvia_user",
         folviaUser, DbType::User},
        // Another user keeps it, so the update's removal of the earlier version excludes it.
        {"a plug-in for all users", plugIn("all-users", "$folvia/Plug-Ins"), folviaUser + "/PluginConfig.txt",
         "$folvia/Plug-Ins", plugIns, DbType::System},
    };
    const auto hostFileOf = [](const std::string& path) { return exists(path) ? contentOf(path) : "(none)"; };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const auto& linkFolder = kind.linkFolder;
        const auto withLink = [&](const std::string& version) {
            auto pavo = kind.pavo(version);
            pavo.files += "<file source='a.txt' destination='" + kind.linkToken + "/link'/>";
            return pavo;
        };
        const auto store =
            kind.records == DbType::User ? context().m_userZentuStorePath : context().m_systemZentuStorePath;
        std::filesystem::create_directories(store);
        const auto blockLink = [&] { makeLink(linkFolder + "/link", writeFile(at("/tmp/no folder"))); };
        const auto blockStore = [&] {
            std::filesystem::rename(store, store + ".kept");
            writeFile(store);
        };
        const auto expectUnchangedBy = [&](const Pavo& pavo, const std::function<void()>& fail,
                                           std::optional<ExtensionState> state) {
            const auto before = hostFileOf(kind.hostFile);
            const auto rows = allRows(kind.records);
            fail();
            EXPECT_LT(install(tarn(pavo, {{"P/code"}})), 0);
            std::filesystem::remove(linkFolder + "/link");
            if (exists(store + ".kept")) {
                std::filesystem::remove(store);
                std::filesystem::rename(store + ".kept", store);
            }
            EXPECT_EQ(hostFileOf(kind.hostFile), before);
            EXPECT_EQ(allRows(kind.records), rows);
            if (state) {
                EXPECT_EQ(stateOf(handle), *state);
            }
        };

        // The host lists the plug-in already, in both sections, and another one beside it: a first install that
        // fails leaves both lines where they were.
        if (kind.hostFile.ends_with("PluginConfig.txt")) {
            std::filesystem::remove(kind.hostFile);
            for (const auto& listed : {at("/Other/Q"), linkFolder + "/P"})
                ASSERT_EQ(CPlugInCfgEditor::updateOnePluginInConfigFile(kind.hostFile, listed, true, true), kSuccess);
        }
        expectUnchangedBy(withLink("1.0"), blockLink, std::nullopt);
        expectUnchangedBy(kind.pavo("1.0"), blockStore, std::nullopt);

        ASSERT_EQ(install(tarn(kind.pavo("1.0"), {{"P/code"}})), kSuccess);
        expectUnchangedBy(withLink("2.0"), blockLink, ExtensionState::Enabled);
        expectUnchangedBy(withLink("2.0"), blockStore, ExtensionState::Enabled);
        // A disabled version's update copies nothing, and what its disable took out stays out.
        ASSERT_EQ(disable(handle), kSuccess);
        expectUnchangedBy(withLink("2.0"), blockStore, ExtensionState::Disabled);
        // A restore by the library installs enabled, but what it puts back after a failure is the disabled version.
        isManagerReinstall = true;
        expectUnchangedBy(withLink("2.0"), blockStore, ExtensionState::Disabled);
        isManagerReinstall = false;
        ASSERT_EQ(uninstall(handle), kSuccess);
    }
}

// What a failed first install wrote goes with it: the files placed so far, the folders made for them, the kept copy
// of the package and the trust entries that it added, with the trust list if it made that.
TEST_F(OrdinaryExtensionTest, AFirstInstallThatFailsAfterItsCopyBeganLeavesNothing) {
    const auto trustFile =
        at("/Users/ann/Library/Preferences/Velmor/Vantor Player/#Security/VantorPlayerTrust/CorvaneTesmar.cfg");
    const auto files = "<file source='a.txt' destination='$painter_user/Ext/Deep'/>"
                       "<file source='b.htm' destination='$painter_user/Ext' addToTrustFile='true'/>";
    const auto keptCopyFolder = context().m_userZentuStorePath + "/Painter";
    const struct {
        const char* name;
        std::string blocked;  // a folder where the install needs a file, or a file where it needs a folder
        bool isFolder;
        std::optional<std::string> trusted;  // the trust list before the install
    } cases[] = {
        {"the second file's trust entry", trustFile, true, std::nullopt},
        {"the kept copy's folder", keptCopyFolder, false, std::nullopt},
        {"the kept copy's folder, with a trust list", keptCopyFolder, false, "/elsewhere/page.html\n"},
    };
    for (const auto& [name, blocked, isFolder, trusted] : cases) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(blocked);
        isFolder ? makeFolder(blocked + "/in the way") : writeFile(blocked);
        if (trusted)
            writeFile(trustFile, *trusted);
        const auto store = treeOf(context().m_userZentuStorePath);
        EXPECT_LT(install(tarn({.files = files}, {{"b.htm"}})), 0);
        EXPECT_THAT(treeOf(painterUser), IsEmpty());
        EXPECT_EQ(treeOf(context().m_userZentuStorePath), store);
        expectNoRecords(DbType::User);
        if (!isFolder) {
            EXPECT_EQ(exists(trustFile) ? std::optional(contentOf(trustFile)) : std::nullopt, trusted);
        }
        std::filesystem::remove_all(blocked);
        std::filesystem::remove(trustFile);
    }
}

// The old version's files are only set aside until the new one is recorded, so a refusal changes nothing.
TEST_F(OrdinaryExtensionTest, AnUpdateThatDoesNotFitLeavesTheOldVersionWhole) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can mount a small file system";
    const auto small = makeFolder(painterUser + "/Small");
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "this machine lets no one mount a file system";
    const std::unique_ptr<const char, int (*)(const char*)> unmount(small.c_str(), ::umount);

    const auto version = [&](const std::string& number, size_t size) {
        return tarn({.version = number,
                     .files = "<file source='a.txt' destination='$painter_user/Small'/>"
                              "<file source='lib' destination='$painter_user/Small'/>"},
                    {{"lib/big.bin", std::string(size, 'x')}, {"lib/" + number + ".js"}});
    };
    ASSERT_EQ(install(version("1.0", 64 * 1024)), kSuccess);
    const auto installed = treeOf(small);
    const auto records = allRows(DbType::User);

    // The room is known before anything of the old version is taken out, where a kill would leave it out.
    describe("stop-at", "earlier-version-taken-out");
    const int ended = waitStatusOf(superuser, [&] { install(version("2.0", 200 * 1024)); });
    EXPECT_TRUE(WIFEXITED(ended)) << "ended with " << ended;
    describe("stop-at", "nowhere");
    EXPECT_EQ(install(version("2.0", 200 * 1024)), kErrNotEnoughSpace);
    EXPECT_EQ(treeOf(small), installed);
    EXPECT_EQ(contentOf(small + "/a.txt"), "1.0");
    EXPECT_EQ(contentOf(small + "/lib/big.bin").size(), 64 * 1024);
    EXPECT_EQ(allRows(DbType::User), records);
    EXPECT_EQ(stateOf(handle), ExtensionState::Enabled);

    // Old and new side by side must fit, since the old goes only once the new one is recorded.
    ASSERT_EQ(install(version("2.0", 80 * 1024)), kSuccess);
    EXPECT_THAT(treeOf(small), ElementsAre("a.txt", "lib/", "lib/2.0.js", "lib/big.bin"));
}

TEST_F(OrdinaryExtensionTest, AnUpdateRemovesWhatOnlyTheOldVersionHad) {
    const auto files = [](const std::vector<std::string>& names) {
        std::string list;
        for (const auto& name : names)
            list.append("<file source='")
                .append(name)
                .append("' destination='$painter_user/")
                .append(name)
                .append("'/>");
        return list;
    };
    const ZipEntries more{{"b.txt"}, {"c.txt"}};
    ASSERT_EQ(install(tarn({.files = files({"a.txt", "b.txt"})}, more)), kSuccess);
    std::filesystem::remove(painterUser + "/b.txt/b.txt");
    writeFile(painterUser + "/a.txt/mine.txt");

    ASSERT_EQ(install(tarn({.version = "2.0", .files = files({"c.txt"})}, more)), kSuccess);
    EXPECT_THAT(treeOf(painterUser), ElementsAre("a.txt/", "a.txt/mine.txt", "c.txt/", "c.txt/c.txt"));
    EXPECT_THAT(rows(DbType::User, "Tb_FilePath", "FilePath"),
                UnorderedElementsAre(painterUser + "/c.txt", painterUser + "/c.txt/c.txt"));

    // The marketplace's first version runs its own update, so that update removes nothing; a later one's does.
    std::filesystem::remove_all(painterUser);
    const Pavo first{.name = kMarketplacePanel, .files = files({"a.txt"})};
    ASSERT_EQ(install(tarn(first)), kSuccess);
    ASSERT_EQ(install(tarn({.name = kMarketplacePanel, .version = "2.0", .files = files({"b.txt"})}, more)), kSuccess);
    EXPECT_TRUE(exists(painterUser + "/a.txt/a.txt"));
    ASSERT_EQ(install(tarn({.name = kMarketplacePanel, .version = "3.0", .files = files({"c.txt"})}, more)), kSuccess);
    EXPECT_THAT(treeOf(painterUser), ElementsAre("a.txt/", "a.txt/a.txt", "c.txt/", "c.txt/c.txt"));
}

TEST_F(OrdinaryExtensionTest, ADisabledExtensionIsUpdatedForALaterEnable) {
    const std::string files = R"(<file source='lib' destination='$painter_user/Ext'/>
        <file source='a.txt' destination='$painter_user/Res' isresourcefile='true'/>
        <file source='a.txt' destination='$painter_user/Sys' systemfile='true'/>
        <file source='a.txt' destination='$ExtensionSpecificZentuStore'/>
        <file source='panel.tarn' destination='' file-type='FXRS'/>)";
    const auto version = [&](const std::string& number) {
        return tarn({.version = number, .files = files},
                    {{"lib/deep/b.js", number}, {"panel.tarn", contentOf(panel(number))}});
    };
    const auto nested = getMyFennExtensionFolder(kLatestSuite) + "/my.panel/index.html";
    ASSERT_EQ(install(version("1.0")), kSuccess);
    EXPECT_EQ(contentOf(nested), "1.0");
    ASSERT_EQ(disable(handle), kSuccess);

    ASSERT_EQ(install(version("2.0")), kSuccess);
    EXPECT_EQ(stateOf(handle), ExtensionState::Disabled);
    EXPECT_THAT(treeOf(painterUser), ElementsAre("Res/", "Res/a.txt", "Sys/", "Sys/a.txt"));
    EXPECT_FALSE(exists(nested));
    for (const auto& folder :
         {painterUser + "/Res", painterUser + "/Sys", context().m_userZentuStorePath + "/Painter/Ext.pavo.dir"})
        EXPECT_EQ(contentOf(folder + "/a.txt"), "2.0");

    ASSERT_EQ(enable(handle), kSuccess);
    EXPECT_EQ(contentOf(painterUser + "/Ext/lib/deep/b.js"), "2.0");
    EXPECT_EQ(contentOf(nested), "2.0");
}

// A trusted file that an earlier removal took away before it could leave the trust list, one that failed or was
// killed, leaves it when the removal is repeated; the other files' entries go as ever.
TEST_F(OrdinaryExtensionTest, ARemovalTakesAFileThatIsGoneAlreadyOffTheTrustList) {
    const auto path = tarn({.files = R"(<file source='a.htm' destination='$painter_user' addToTrustFile='true'/>
                                        <file source='b.htm' destination='$painter_user' addToTrustFile='true'/>)"},
                           {{"a.htm"}, {"b.htm"}});
    ASSERT_EQ(install(path), kSuccess);
    const auto trustFile =
        at("/Users/ann/Library/Preferences/Velmor/Vantor Player/#Security/VantorPlayerTrust/CorvaneTesmar.cfg");
    ASSERT_THAT(contentOf(trustFile), HasSubstr(painterUser + "/a.htm"));
    std::filesystem::remove(painterUser + "/a.htm");
    ASSERT_EQ(uninstall(handle), kSuccess);
    EXPECT_FALSE(exists(painterUser + "/b.htm"));
    if (exists(trustFile)) {
        EXPECT_THAT(contentOf(trustFile), Not(HasSubstr(painterUser + "/a.htm")));
        EXPECT_THAT(contentOf(trustFile), Not(HasSubstr(painterUser + "/b.htm")));
    }
}

TEST_F(OrdinaryExtensionTest, EnableRestoresWithoutHarmingWhatCameSince) {
    const auto path = tarn({.files = R"(<file source='a.htm' destination='$painter_user' addToTrustFile='true'/>
                                        <file source='both.txt' destination='$painter_user' shared='true'/>
                                        <file source='P/' destination='$painter_user/P' file-type='plugin'/>)"},
                           {{"a.htm"}, {"both.txt", "ours"}, {"P/bin/code", "code"}});
    ASSERT_EQ(install(path), kSuccess);
    const auto installed = treeOf(painterUser);
    const auto trustFile =
        at("/Users/ann/Library/Preferences/Velmor/Vantor Player/#Security/VantorPlayerTrust/CorvaneTesmar.cfg");
    ASSERT_EQ(disable(handle), kSuccess);
    std::filesystem::remove(painterUser);
    ASSERT_EQ(enable(handle), kSuccess);
    EXPECT_EQ(treeOf(painterUser), installed);
    EXPECT_THAT(contentOf(trustFile), HasSubstr(painterUser + "/a.htm"));

    ASSERT_EQ(disable(handle), kSuccess);
    const auto inTheWay = writeFile(painterUser + "/a.htm/letter");
    EXPECT_EQ(enable(handle), kErrFolderInPlaceOfFile);
    EXPECT_EQ(returnData(kReturnSourcePath), painterUser + "/a.htm");
    EXPECT_TRUE(exists(inTheWay));

    std::filesystem::remove_all(painterUser + "/a.htm");
    writeFile(painterUser + "/both.txt", "theirs");
    writeFile(painterUser + "/P/bin/other");
    ASSERT_EQ(enable(handle), kSuccess);
    EXPECT_EQ(contentOf(painterUser + "/both.txt"), "theirs");
    EXPECT_THAT(treeOf(painterUser + "/P/bin"), ElementsAre("code", "other"));

    ASSERT_EQ(disable(handle), kSuccess);
    execute(DbType::User, "UPDATE Tb_FilePath SET FileSrc='../secret' WHERE FileSrc='a.htm'");
    EXPECT_EQ(enable(handle), kErrInvalidPath);
}

TEST_F(OrdinaryExtensionTest, OnlyTheMarketplacePanelSurvivesAFailedCopy) {
    const auto files = "<file source='a.txt' destination='$painter_user/link'/>";
    makeLink(painterUser + "/link", writeFile(at("/tmp/no folder")));
    EXPECT_EQ(install(tarn({.files = files})), kErrCopyFailed);
    EXPECT_EQ(install(tarn({.name = kMarketplacePanel, .files = files})), kSuccess);
}

TEST_F(OrdinaryExtensionTest, AnInstallForAllGivesEachUserTheirOwnFiles) {
    take(Road::Root);
    const auto path = tarn({});
    KivoForAllFlags flags{.isForAll = true};
    UpdateInfo info;
    for (const auto& user : context().m_machineUsersInfo) {
        const auto corvane = makeFolder(user.m_homeFolder + "/Library/Application Support/Corvane");
        const auto unpacked = CExtensionUnpackager::decompressExtPackage(path);
        auto type = ExtensionType::Unknown;
        const auto extension =
            CExtensionFactory::createExtension(unpacked.value.path(), type, ExtensionPackageType::Tarn, true).value;
        extension->m_forAllFlag = flags;
        extension->m_user = user;
        ASSERT_EQ(extension->install({.packagePath = path, .unzippedFolder = unpacked.value.path()}, info).status,
                  kSuccess);
        flags = extension->m_forAllFlag;
        EXPECT_TRUE(flags.isValidated);
        EXPECT_EQ(ownerOf(corvane + "/Painter 25/Ext"), user.m_uid);
        EXPECT_EQ(ownerOf(corvane + "/Painter 25/Ext/a.txt"), user.m_uid);
    }
    EXPECT_THAT(rows(DbType::System, "Tb_ExtStatus", "UserID"), ElementsAre("-1"));
    EXPECT_THAT(rows(DbType::System, "Tb_FilePath WHERE IsFolder=0"), SizeIs(2));
}

}  // namespace
}  // namespace engine

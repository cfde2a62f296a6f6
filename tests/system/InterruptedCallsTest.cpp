#include <cctype>
#include <filesystem>
#include <regex>

#include "system/PackageTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using testing::IsEmpty;
using testing::SizeIs;

// The removal of an updated plug-in takes the earlier version as well, which a user's update leaves waiting.
enum class Call { Install, Update, Removal, RemovalOfUpdate, Disable, Enable };
enum class Who { User, Root };

struct Interruption {
    Who who;
    Call call;
    const char* point;
};

// One Hylo plug-in, "sketch", installed by root for the machine or by ann for herself, with what its records, its
// folders and its host's list say of it.
class HyloRecordsTest : public PackageTest {
protected:
    // "<version> <state>" of each record of the plug-in that its host is told of.
    std::vector<std::string> recorded() const {
        return query(database(), "SELECT ExtVersion || ' ' || lower(State) FROM Tb_ExtBasicInfo JOIN Tb_ExtProductMap "
                                 "USING (ExtID) WHERE ExtName='sketch' AND State<>'DisabledUninstall' ORDER BY 1");
    }

    std::vector<std::string> live() const {
        return query(database(), "SELECT ExtID FROM Tb_ExtBasicInfo JOIN Tb_ExtProductMap USING (ExtID) "
                                 "WHERE ExtName='sketch' AND State NOT IN ('Uninstalling', 'DisabledUninstall')");
    }

    // The same as the host's list gives it.
    std::vector<std::string> listed() const {
        const auto list = contentOf(corvane() + "/HYLO/PluginsInfo/v1/PT.json");
        static const std::regex entry(R"re(\{[^{}]*"name":"sketch"[^{}]*\})re");
        static const std::regex status(R"re("status":"([a-z]+)")re");
        static const std::regex version(R"re("versionString":"([^"]*)")re");
        std::vector<std::string> found;
        for (auto next = std::sregex_iterator(list.begin(), list.end(), entry); next != std::sregex_iterator();
             ++next) {
            const auto text = next->str();
            std::smatch state;
            std::smatch number;
            std::regex_search(text, state, status);
            std::regex_search(text, number, version);
            found.push_back(number[1].str() + ' ' + state[1].str());
        }
        std::ranges::sort(found);
        return found;
    }

    // The plug-in folders, and the folders that the file rows name.
    std::vector<std::string> folders() const {
        const auto common = corvane() + "/HYLO/Plugins/External";
        std::vector<std::string> found;
        for (const auto& entry : exists(common) ? treeOf(common) : std::vector<std::string>{}) {
            if (entry.find('/') == entry.size() - 1)
                found.push_back(entry.substr(0, entry.size() - 1));
        }
        return found;
    }
    std::vector<std::string> rows() const { return query(database(), "SELECT FilePath FROM Tb_FilePath ORDER BY 1"); }

    bool isRoot() const { return who == Who::Root; }
    const platform::Account& caller() const { return isRoot() ? superuser : ann; }
    std::string database() const { return isRoot() ? systemDB : userDB(ann); }
    std::string corvane() const {
        return at(isRoot() ? "/Library/Application Support/Corvane" : "/Users/ann/Library/Application Support/Corvane");
    }
    void inCall(const Body& body) {
        if (isRoot())
            asRoot(body);
        else
            asUser(ann, body);
    }

    const std::string first = hylo("sketch", "1.0.0");
    const std::string second = hylo("sketch", "2.0.0");
    const ExtIdDbInfo updated{.isSystem = false, .extID = 2};  // the record of a user's update
    Who who = Who::User;
};

// While the host holds the earlier version, an update leaves it waiting beside the new one.
TEST_F(HyloRecordsTest, AUsersUpdateThenRemovalLeavesNothingOfThePlugin) {
    asUser(ann, [&] {
        ASSERT_EQ(install(first), kSuccess);
        ASSERT_EQ(install(second), kSuccess);
    });
    ASSERT_EQ(recorded(), (std::vector<std::string>{"1.0.0 uninstalling", "2.0.0 enabled"}));
    EXPECT_EQ(listed(), recorded());
    EXPECT_EQ(folders(), (std::vector<std::string>{"sketch_1.0.0", "sketch_2.0.0"}));

    asUser(ann, [&] { EXPECT_EQ(remove(updated), kSuccess); });
    EXPECT_THAT(query(database(), "SELECT ExtID FROM Tb_ExtBasicInfo"), testing::IsEmpty());
    EXPECT_THAT(rows(), testing::IsEmpty());
    EXPECT_THAT(folders(), testing::IsEmpty());
    EXPECT_THAT(listed(), testing::IsEmpty());
}

TEST_F(HyloRecordsTest, TheWaitingVersionGoesWithTheNextCallOnceTheHostLetsGo) {
    asUser(ann, [&] {
        ASSERT_EQ(install(first), kSuccess);
        ASSERT_EQ(install(second), kSuccess);
    });
    const auto data = writeFile(corvane() + "/HYLO/PluginsStorage/PNTR/25/External/sketch/settings");
    asUser(ann, [&] { EXPECT_EQ(enable(updated), kSuccess); });
    EXPECT_EQ(recorded(), (std::vector<std::string>{"1.0.0 uninstalling", "2.0.0 enabled"}));

    host.areEndpointsAvailable = false;
    asUser(ann, [&] { EXPECT_EQ(enable(updated), kSuccess); });
    EXPECT_EQ(recorded(), std::vector<std::string>{"2.0.0 enabled"});
    EXPECT_EQ(listed(), recorded());
    EXPECT_EQ(folders(), std::vector<std::string>{"sketch_2.0.0"});
    EXPECT_EQ(rows(), folders());
    EXPECT_TRUE(exists(data));
}

// A call that a kill ends at one of its steps, and then the same call again in a new process, which knows the plug-in
// only by its name.
class InterruptedCallsTest : public HyloRecordsTest, public testing::WithParamInterface<Interruption> {
protected:
    InterruptedCallsTest() { who = GetParam().who; }
};

TEST_P(InterruptedCallsTest, RepeatingTheCallLeavesOneLiveRecordThatTheHostsListAgreesWith) {
    const Call call = GetParam().call;
    const char* const point = GetParam().point;
    const bool isRemoval = call == Call::Removal || call == Call::RemovalOfUpdate;
    const bool isStateChange = call == Call::Disable || call == Call::Enable;
    inCall([&] {
        if (call != Call::Install) {
            ASSERT_EQ(install(first), kSuccess);
        }
        if (call == Call::RemovalOfUpdate) {
            ASSERT_EQ(install(second), kSuccess);
        }
        if (call == Call::Enable) {
            ASSERT_EQ(disable(handle), kSuccess);
        }
    });
    const auto run = [&] {
        if (isRemoval)
            return removeNamed("sketch");
        if (isStateChange) {
            auto found = kEmptyHandle;
            if (const auto status = KivoGetExtensionHandleByName("sketch", &found); status < 0)
                return status;
            return call == Call::Disable ? disable(found) : enable(found);
        }
        return install(call == Call::Install ? first : second);
    };

    ASSERT_TRUE(killedAt(point, caller(), isRoot() ? kInstallerAgent : kSyncAgent, [&] { run(); }));
    inCall([&] {
        const auto status = run();
        EXPECT_TRUE(status == kSuccess || (isRemoval && status == kErrExtensionNotFound)) << status;
    });
    EXPECT_THAT(live(), SizeIs(isRemoval ? 0 : 1));
    EXPECT_EQ(listed(), recorded());
    // A user's earlier version keeps its record and folder while the host holds it.
    EXPECT_EQ(folders(), rows());
    if (isRemoval) {
        EXPECT_THAT(recorded(), testing::IsEmpty());
        EXPECT_THAT(rows(), testing::IsEmpty());
    } else if (call != Call::Update || isRoot()) {
        EXPECT_THAT(rows(), testing::ElementsAre(call == Call::Update ? "sketch_2.0.0" : "sketch_1.0.0"));
    }
    if (call == Call::Update) {
        EXPECT_THAT(listed(), testing::Contains("2.0.0 enabled"));
    }
    if (isStateChange) {
        EXPECT_THAT(listed(), testing::ElementsAre(call == Call::Disable ? "1.0.0 disabled" : "1.0.0 enabled"));
    }
}

// Each step of each call, as root for the machine and as a user for herself.
std::vector<Interruption> eachStep() {
    const std::vector<std::pair<Call, const char*>> steps{{Call::Install, "files-placed"},
                                                          {Call::Install, "records-committed"},
                                                          {Call::Install, "records-written"},
                                                          {Call::Install, "plugins-info-written"},
                                                          {Call::Update, "files-placed"},
                                                          {Call::Update, "records-committed"},
                                                          {Call::Update, "records-written"},
                                                          {Call::Update, "plugins-info-written"},
                                                          {Call::Update, "old-record-retired"},
                                                          {Call::Removal, "folder-removed"},
                                                          {Call::Removal, "files-removed"},
                                                          {Call::Removal, "records-removed"},
                                                          {Call::Install, "plugins-info-renaming"},
                                                          {Call::Update, "plugins-info-renaming"},
                                                          {Call::Removal, "plugins-info-renaming"},
                                                          {Call::RemovalOfUpdate, "folder-removed"},
                                                          {Call::RemovalOfUpdate, "files-removed"},
                                                          {Call::RemovalOfUpdate, "records-removed"},
                                                          {Call::RemovalOfUpdate, "plugins-info-renaming"},
                                                          {Call::Disable, "plugins-info-renaming"},
                                                          {Call::Enable, "plugins-info-renaming"}};
    std::vector<Interruption> all;
    for (const auto who : {Who::User, Who::Root}) {
        for (const auto& [call, point] : steps) {
            // Root's update keeps the record, so there is no earlier one to retire.
            if (who == Who::User || std::string_view(point) != "old-record-retired")
                all.push_back({who, call, point});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(EachStep, InterruptedCallsTest, testing::ValuesIn(eachStep()));

// A user's install into the machine's folders has so many records that they go to the helper in parts. A kill after the
// first part leaves none of them, nor the database locked, and the repeat records them all, the folder that the killed
// install made among them, and keeps no copy of the package but its own. The removal's parts leave the helper free to
// take away what it placed, that folder too.
TEST_F(PackageTest, AKillBetweenThePartsOfTheRecordsLeavesNoneOfThem) {
    SKIP_UNLESS_ROOT();
    constexpr int kFiles = 4000;
    ZipEntries entries;
    for (int index = 0; index < kFiles; ++index)
        entries.push_back({"payload/" + std::to_string(index), "x"});
    entries.push_back({"package.pavo", "<velmor-extension id='Many' name='Many' version='1.0'><products><product "
                                       "name='Painter' version='25'/></products><files><file source='payload/' "
                                       "destination='$painter/Many'/></files></velmor-extension>"});
    const auto many = package("Many.tarn", entries);
    const auto rows = [&] { return query(systemDB, "SELECT COUNT(*) FROM Tb_FilePath WHERE IsFolder=0"); };
    const auto placed = [&] {
        return exists(helperRecord) ? query(helperRecord, "SELECT UserUID, ExtName, FilePath FROM Tb_HelperPlacedPath")
                                    : std::vector<std::string>{};
    };
    asRoot([] {});
    const auto before = rows();
    const auto placedBefore = placed();

    ASSERT_TRUE(killedAt("records-part-sent", ann, kSyncAgent, [&] { install(many); }));
    EXPECT_EQ(rows(), before);

    asUser(ann, [&] { EXPECT_EQ(install(many), kSuccess); });
    EXPECT_EQ(treeOf(sample::kPainter.folder() + "/Many").size(), static_cast<size_t>(kFiles));
    EXPECT_EQ(rows().at(0), std::to_string(std::stoi(before.at(0)) + kFiles));
    // The killed install's copy of the package is no longer kept.
    const auto store = systemMoro("ZENTU Store/Painter");
    EXPECT_THAT(treeOf(store), SizeIs(1));

    asUser(ann, [&] { EXPECT_EQ(removeNamed("Many"), kSuccess); });
    EXPECT_EQ(rows(), before);
    EXPECT_FALSE(exists(sample::kPainter.folder() + "/Many"));
    EXPECT_THAT(treeOf(store), IsEmpty());
    EXPECT_EQ(placed(), placedBefore);
}

// A new folder that went whole beside its place, killed before it took its name: the unpacked package no longer holds
// it and the hidden folder holds all of it. One repeat installs it and leaves nothing hidden; an update and a removal
// follow.
TEST_F(PackageTest, AKillBeforeAFolderThatWentWholeTakesItsNameIsRepairedByOneRepeat) {
    const Texts files{"0/a", "0/b", "1/c"};
    const auto version = [&](const std::string& number) {
        ZipEntries entries{{"package.pavo", "<velmor-extension id='Whole' name='Whole' version='" + number +
                                                "'><products><product name='Painter' version='25'/></products><files>"
                                                "<file source='payload/' destination='$painter_user/Whole'/></files>"
                                                "</velmor-extension>"}};
        for (const auto& file : files)
            entries.push_back({"payload/" + file, number});
        return package("Whole" + number + ".tarn", entries);
    };
    const auto first = version("1.0");
    const auto second = version("2.0");
    const auto corvane = ann.home + "/Library/Application Support/Corvane";
    const auto folder = corvane + "/Painter 25/Whole";
    const auto hidden = [&] {
        auto entries = exists(corvane) ? treeOf(corvane) : Texts{};
        std::erase_if(entries, [](const std::string& entry) { return entry.find(".kivo-") == std::string::npos; });
        return entries;
    };
    const auto expectInstalled = [&](const std::string& number) {
        EXPECT_EQ(treeOf(folder), (Texts{"0/", "0/a", "0/b", "1/", "1/c"}));
        for (const auto& file : files)
            EXPECT_EQ(contentOf(std::string(folder).append(1, '/').append(file)), number) << file;
        EXPECT_THAT(hidden(), testing::IsEmpty());
    };

    asUser(ann, [] {});
    ASSERT_TRUE(killedAt("files-copying", ann, kSyncAgent, [&] { install(first); }));
    EXPECT_THAT(hidden(), testing::Contains(testing::EndsWith("/Whole/1/c")));
    asUser(ann, [&] {
        for (const auto& entry : std::filesystem::directory_iterator(platform::temporaryFolder())) {
            if (entry.path().filename().string().starts_with("TMP_")) {
                EXPECT_TRUE(exists(entry.path() / "package.pavo"));
                EXPECT_FALSE(exists(entry.path() / "payload"));
            }
        }
    });

    asUser(ann, [&] { ASSERT_EQ(install(first), kSuccess); });
    expectInstalled("1.0");
    EXPECT_THAT(query(userDB(ann), "SELECT COUNT(*) FROM Tb_FilePath WHERE FilePath LIKE '%/Whole/%'"),
                testing::ElementsAre("5"));
    asUser(ann, [&] {
        ASSERT_EQ(install(second), kSuccess);
        expectInstalled("2.0");
        ASSERT_EQ(remove(handle), kSuccess);
    });
    EXPECT_FALSE(exists(folder));
    EXPECT_THAT(hidden(), testing::IsEmpty());
    EXPECT_THAT(query(userDB(ann), "SELECT FilePath FROM Tb_FilePath"), testing::IsEmpty());
}

// An update of files in the machine's folders, which sets the earlier version aside, folders and all, before it copies
// the new one: a kill at any of its steps is repaired by one repeat.
class InterruptedMachineUpdateTest : public PackageTest,
                                     public testing::WithParamInterface<std::tuple<Who, const char*>> {
protected:
    // Both versions have files in two folders, which the earlier version made; only the earlier one has "old" and the
    // folder "Retired".
    static std::string version(const std::string& number) {
        std::string files;
        ZipEntries entries;
        for (const auto* folder : {"Brushes", "Patterns"}) {
            for (int index = 0; index < kFilesInFolder; ++index) {
                const auto name = std::string(folder) + std::to_string(index);
                files += "<file source='" + name + "' destination='$painter/" + folder + "'/>";
                entries.push_back({name, number});
            }
        }
        if (number == "1.0") {
            files += "<file source='old' destination='$painter/Brushes'/>"
                     "<file source='gone' destination='$painter/Retired'/>";
            entries.push_back({"old", number});
            entries.push_back({"gone", number});
        }
        entries.push_back({"package.pavo", "<velmor-extension id='Sets' name='Sets' version='" + number +
                                               "'><products><product name='Painter' version='25'/></products><files>" +
                                               files + "</files></velmor-extension>"});
        return package("Sets" + number + ".tarn", entries);
    }

    static constexpr int kFilesInFolder = 20;
    const platform::Account& caller() const { return std::get<0>(GetParam()) == Who::Root ? superuser : ann; }
    const char* source() const { return std::get<0>(GetParam()) == Who::Root ? kInstallerAgent : kSyncAgent; }
};

TEST_P(InterruptedMachineUpdateTest, OneRepeatCompletesTheUpdate) {
    SKIP_UNLESS_ROOT();
    const auto first = version("1.0");
    const auto second = version("2.0");
    const auto product = sample::kPainter.folder();
    asUser(
        caller(), [&] { ASSERT_EQ(install(first), kSuccess); }, source());
    ASSERT_EQ(contentOf(product + "/Brushes/old"), "1.0");

    ASSERT_TRUE(killedAt(std::get<1>(GetParam()), caller(), source(), [&] { install(second); }));
    asUser(
        caller(), [&] { EXPECT_EQ(install(second), kSuccess); }, source());
    for (const auto* folder : {"Brushes", "Patterns"}) {
        const auto path = std::filesystem::path(product) / folder;
        std::vector<std::string> names;
        names.reserve(kFilesInFolder);
        for (int index = 0; index < kFilesInFolder; ++index)
            names.push_back(folder + std::to_string(index));
        std::ranges::sort(names);
        EXPECT_EQ(treeOf(path.string()), names);
        for (const auto& name : names)
            EXPECT_EQ(contentOf((path / name).string()), "2.0") << name;
    }
    EXPECT_FALSE(exists(product + "/Retired"));
    // Once the records are written, what the new version dropped cannot be told from what another install set aside,
    // and stays hidden; all that it replaced goes.
    auto hidden = treeOf(product);
    std::erase_if(hidden, [&](const std::string& entry) {
        return entry.find(".kivo-") == std::string::npos ||
               (std::string_view(std::get<1>(GetParam())) == "records-committed" &&
                entry.starts_with(".Retired.kivo-old-"));
    });
    EXPECT_THAT(hidden, testing::IsEmpty());
    EXPECT_THAT(query(systemDB, "SELECT ExtVersion FROM Tb_ExtBasicInfo"), testing::ElementsAre("2.0"));
    EXPECT_THAT(query(systemDB, "SELECT FilePath FROM Tb_FilePath WHERE FilePath LIKE '%/old'"), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(EachStep, InterruptedMachineUpdateTest,
                         testing::Combine(testing::Values(Who::User, Who::Root),
                                          testing::Values("earlier-version-taken-out", "files-copying",
                                                          "records-committed", "files-placed")),
                         [](const auto& test) {
                             std::string name = std::get<0>(test.param) == Who::Root ? "Root_" : "User_";
                             for (const char c : std::string(std::get<1>(test.param)))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// An extension whose changes edit four host files: the menus and the document types of two locales. A kill after each
// file that an install, an update or a removal writes, in the midst of a file's swap, or once the note of what the call
// added is gone, is repaired by one repeat, as root for root's own files and as a user for hers, and the removal then
// gives each file its bytes back, with no draft beside it.
class InterruptedHostEditsTest : public PackageTest,
                                 public testing::WithParamInterface<std::tuple<Who, Call, const char*>> {
protected:
    static std::string version(const std::string& number, int items) {
        std::string menu;
        std::string types;
        for (int index = 1; index <= items; ++index)
            menu += "<menuitem id='a" + std::to_string(index) + "'/>";
        for (int index = 1; index < items - 2; ++index)
            types += "<documenttype id='t" + std::to_string(index) + "'><ext id='e" + std::to_string(index) +
                     "'/></documenttype>";
        return tarn({.version = number,
                     .destination = "$userdatafolder/Corvane/Brushes",
                     .product = "name='Pelloro' version='21'",
                     .elements = "<configuration-changes><menu-insert insertAfter='Open'>" + menu +
                                 "</menu-insert><documenttype-changes><documenttype-insert>" + types +
                                 "</documenttype-insert></documenttype-changes></configuration-changes>"});
    }

    bool isRoot() const { return std::get<0>(GetParam()) == Who::Root; }
    const platform::Account& caller() const { return isRoot() ? superuser : ann; }
    const char* source() const { return isRoot() ? kInstallerAgent : kSyncAgent; }
    std::string database() const { return isRoot() ? systemDB : userDB(ann); }

    std::vector<std::pair<std::string, std::string>> hostFiles() const {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto* locale : {"de_DE", "en_US"}) {
            const auto folder =
                caller().home + "/Library/Application Support/Corvane/Pelloro 21/" + locale + "/Configuration/";
            files.emplace_back(folder + "Menus/Menus.xml",
                               "<menus>\n  <menu id=\"File\">\n    <menuitem id=\"Open\"/>\n  </menu>\n</menus>\n");
            files.emplace_back(folder + "DocumentTypes/VelmorDocumentTypes.xml",
                               "<documenttypes>\n  <documenttype id=\"HTML\"/>\n</documenttypes>\n");
        }
        return files;
    }

    // The drafts beside the host files, and what the library keeps of an edit that has not ended.
    Texts leftBehind() const {
        Texts left;
        auto folders = std::vector{std::filesystem::path(database()).parent_path()};
        for (const auto& [path, content] : hostFiles())
            folders.push_back(std::filesystem::path(path).parent_path());
        for (const auto& folder : folders) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                if (entry.path().filename().string().find(".kivo-") != std::string::npos)
                    left.push_back(entry.path().string());
            }
        }
        return left;
    }
};

TEST_P(InterruptedHostEditsTest, OneRepeatAndTheRemovalGiveTheHostFilesTheirBytesBack) {
    const Call call = std::get<1>(GetParam());
    const char* const point = std::get<2>(GetParam());
    const auto first = version("1.0", 4);
    const auto second = version("2.0", 5);
    const auto inCall = [&](const Body& body) { asUser(caller(), body, source()); };
    inCall([&] {
        for (const auto& [path, content] : hostFiles())
            writeFile(path, content);
        if (call != Call::Install) {
            ASSERT_EQ(install(first), kSuccess);
        }
    });
    const auto run = [&] {
        return call == Call::Removal ? removeNamed("Brushes") : install(call == Call::Update ? second : first);
    };

    ASSERT_TRUE(killedAt(point, caller(), source(), [&] { run(); }));
    if (std::string_view(point).ends_with("draft-written")) {
        EXPECT_THAT(leftBehind(), testing::Contains(testing::HasSubstr("/.draft.kivo-new-")));
    }
    inCall([&] {
        ASSERT_EQ(run(), kSuccess);
        EXPECT_THAT(leftBehind(), IsEmpty());
    });
    if (call != Call::Removal) {
        inCall([&] { ASSERT_EQ(removeNamed("Brushes"), kSuccess); });
    }
    for (const auto& [path, content] : hostFiles())
        EXPECT_EQ(contentOf(path), content) << path;
    EXPECT_THAT(leftBehind(), IsEmpty());
    EXPECT_THAT(query(database(), "SELECT * FROM Tb_ExtCfgEntry"), IsEmpty());
}

std::string nameOfHostEditStep(const testing::TestParamInfo<std::tuple<Who, Call, const char*>>& step) {
    const auto call = std::get<1>(step.param);
    std::string name = std::get<0>(step.param) == Who::Root ? "Root_" : "User_";
    name += call == Call::Install ? "Install_" : call == Call::Update ? "Update_" : "Removal_";
    for (const char c : std::string(std::get<2>(step.param)))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// The user's steps, and root's where its files and note lie elsewhere.
std::vector<std::tuple<Who, Call, const char*>> eachHostEditStep() {
    const std::vector<std::tuple<Call, const char*, bool>> steps{
        {Call::Install, "host-file-added-1", false},      {Call::Install, "host-file-added-2", false},
        {Call::Install, "host-file-added-3", false},      {Call::Install, "host-file-added-4", true},
        {Call::Install, "draft-written", false},          {Call::Install, "file-draft-written", false},
        {Call::Install, "host-edits-note-removed", true}, {Call::Install, "records-committed", true},
        {Call::Update, "file-draft-written", false},      {Call::Update, "host-file-taken-back-1", true},
        {Call::Update, "host-file-added-1", false},       {Call::Update, "host-file-added-2", false},
        {Call::Update, "host-file-added-3", false},       {Call::Update, "host-file-added-4", true},
        {Call::Update, "draft-written", false},           {Call::Update, "host-edits-note-removed", true},
        {Call::Update, "records-committed", true},        {Call::Removal, "host-file-taken-back-1", true},
        {Call::Removal, "draft-written", false}};
    std::vector<std::tuple<Who, Call, const char*>> all;
    for (const auto& [call, point, alsoForRoot] : steps) {
        all.emplace_back(Who::User, call, point);
        if (alsoForRoot)
            all.emplace_back(Who::Root, call, point);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(EachHostFile, InterruptedHostEditsTest, testing::ValuesIn(eachHostEditStep()),
                         nameOfHostEditStep);

}  // namespace

#include <sys/mman.h>

#include <array>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>

#include "system/PackageTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using testing::IsEmpty;

namespace fs = std::filesystem;

// Root for the machine, an account's process that root runs, and an account's own process.
enum class Who { Root, AccountRunByRoot, Account };

// What a host can tell of the machine after a call: each item below the root with each file's content, and each row of
// each database. What differs from one call to the next whatever it does is left out: the times that the names of kept
// packages and some rows hold, the logs, and what the test itself keeps there.
class RepeatTest : public PackageTest {
protected:
    static Texts machine() {
        const auto root = fs::path(at("/"));
        static const std::regex time(R"([0-9]{9,}|[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9:.]+)");
        Texts found;
        for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator();
             ++entry) {
            const auto path = entry->path().lexically_relative(root).string();
            const bool isFolder = entry->is_directory() && !entry->is_symlink();
            if (isLeftOut(path)) {
                if (isFolder)
                    entry.disable_recursion_pending();
                continue;
            }
            if (path.ends_with(".db")) {
                for (const auto& row : rowsOf(entry->path().string()))
                    found.push_back(std::string(path).append(": ").append(row));
            } else {
                found.push_back(path + (isFolder                   ? "/"
                                        : entry->is_regular_file() ? " " + contentOf(entry->path())
                                                                   : ""));
            }
        }
        for (auto& line : found)
            line = std::regex_replace(line, time, "<time>");
        std::ranges::sort(found);
        return found;
    }

    // What one machine has that the other has not ("+ "), and the reverse ("- "): empty where they agree.
    static Texts differences(const Texts& found, const Texts& expected) {
        Texts different;
        std::ranges::set_difference(found, expected, std::back_inserter(different));
        for (auto& line : different)
            line.insert(0, "+ ");
        std::ranges::transform(expected, std::back_inserter(different), [&](const std::string& line) {
            return std::ranges::binary_search(found, line) ? std::string() : "- " + line;
        });
        std::erase(different, std::string());
        return different;
    }

    static bool isLeftOut(const std::string& path) {
        static const std::regex leftOut(R"(^(tmp|etc|opt|private|var/log)(/|$)|/Logs?(/|$)|\.db-(journal|wal|shm)$)");
        return std::regex_search(path, leftOut);
    }

    // An extension is named by its name and version, whatever id it was given; the ids that were given, the helper's
    // batches and the inodes of what it placed are left out.
    static Texts rowsOf(const std::string& database) {
        Texts rows;
        for (const auto& table : query(database, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT IN "
                                                 "('Tb_AppliedBatch') ORDER BY 1")) {
            std::string columns;
            for (const auto& column : query(database, "SELECT name FROM pragma_table_info('" + table + "')")) {
                if (column == "Inode" && table == "Tb_HelperPlacedPath")
                    continue;
                columns += columns.empty() ? "" : ", ";
                if (column == "ExtID" && table != "Tb_ExtBasicInfo")
                    columns +=
                        "(SELECT ExtName || ' ' || ExtVersion FROM Tb_ExtBasicInfo AS e WHERE e.ExtID = t.ExtID)";
                else if (column == "FileID" && table != "Tb_FilePath")
                    columns += "(SELECT FilePath FROM Tb_FilePath AS f WHERE f.FileID = t.FileID)";
                else
                    columns.append(1, '"').append(column).append(1, '"');
            }
            for (const auto& row :
                 query(database,
                       std::string("SELECT ").append(columns).append(" FROM \"").append(table).append("\" AS t")))
                rows.push_back(std::string(table).append(1, ' ').append(row));
        }
        static const std::regex given(R"(^(Tb_ConfigParam lastExtensionId\||Tb_ExtBasicInfo |Tb_FilePath )[0-9]+)");
        for (auto& row : rows)
            row = std::regex_replace(row, given, "$1<id>");
        return rows;
    }

    // The items below the root, by their paths, and a root given back to such a list.
    static Texts itemsBelowRoot() {
        const auto root = fs::path(at("/"));
        Texts items;
        for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator();
             ++entry) {
            items.push_back(entry->path().lexically_relative(root).string());
            if (items.back() == "tmp" || items.back() == "etc" || items.back() == "opt")
                entry.disable_recursion_pending();
        }
        return items;
    }
    static void keepOnly(const Texts& items) {
        std::error_code ignored;
        for (const auto& item : itemsBelowRoot()) {
            if (std::ranges::count(items, item) == 0)
                fs::remove_all(at("/" + item), ignored);
        }
    }

    // The machine's set-up in a process of its own that the stop point kills there. False where it ended otherwise.
    bool setUpKilledAt(const std::string& point) {
        describe("stop-at", point);
        play(superuser);
        const int ended = waitStatusOf(superuser, [&] { initDatabaseForCustomHook(1, &callbacks); });
        describe("stop-at", "nowhere");
        return WIFSIGNALED(ended) && WTERMSIG(ended) == SIGKILL;
    }

    const platform::Account& caller(Who by) const { return by == Who::Root ? superuser : ann; }
    const platform::Account& caller() const { return caller(who); }
    static const char* source(Who by) { return by == Who::Root ? kInstallerAgent : kSyncAgent; }
    const char* source() const { return source(who); }

    void inCall(const Body& body) { inCall(who, body); }
    void inCall(Who by, const Body& body) {
        if (by != Who::AccountRunByRoot)
            return asUser(caller(by), body, source(by));
        if (!exists(systemDB))
            runCustomHook();
        play(ann);
        runAs(superuser, [&] {
            ASSERT_EQ(init(source(by)), kSuccess);
            body();
            EXPECT_EQ(KivoTerminate(), kSuccess);
        });
    }

    testing::AssertionResult killed(const std::string& point, const Body& body) {
        if (who != Who::AccountRunByRoot)
            return killedAt(point, caller(), source(), body);
        describe("stop-at", point);
        play(ann);
        const int ended = waitStatusOf(superuser, [&] {
            ASSERT_EQ(init(source()), kSuccess);
            body();
        });
        describe("stop-at", "nowhere");
        if (WIFSIGNALED(ended) && WTERMSIG(ended) == SIGKILL)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "ended with " << ended;
    }

    // A package of one file in a folder that it makes, and of a second version that adds a file in a folder below it.
    static std::string bulk(const std::string& destination, const std::string& version = "1.0") {
        std::string files = "<file source='payload' destination='" + destination + "'/>";
        ZipEntries entries{{"payload", version}};
        if (version != "1.0") {
            files += "<file source='extra' destination='" + destination + "/Extra'/>";
            entries.push_back({"extra", version});
        }
        entries.push_back({"package.pavo", "<velmor-extension id='Bulk' name='Bulk' version='" + version +
                                               "'><products><product name='Painter' version='25'/></products><files>" +
                                               files + "</files></velmor-extension>"});
        return writeZip(at("/Users/Shared/Bulk" + version + ".tarn"), entries);
    }

    // A package named Brushes whose configuration changes insert `items` items into the menus of the caller's Pelloro,
    // and those menus.
    static std::string menuItems(const std::string& number, int items) {
        std::string menu;
        for (int index = 1; index <= items; ++index)
            menu += "<menuitem id='a" + std::to_string(index) + "'/>";
        return tarn({.version = number,
                     .destination = "$userdatafolder/Corvane/Brushes",
                     .product = "name='Pelloro' version='21'",
                     .elements = "<configuration-changes><menu-insert insertAfter='Open'>" + menu +
                                 "</menu-insert></configuration-changes>"});
    }
    void writeMenus() {
        const auto menus =
            caller().home + "/Library/Application Support/Corvane/Pelloro 21/en_US/Configuration/Menus/Menus.xml";
        inCall([&] {
            writeFile(menus, "<menus>\n  <menu id=\"File\">\n    <menuitem id=\"Open\"/>\n  </menu>\n</menus>\n");
        });
    }

    // The sample applications once `gone` has left the machine.
    static std::vector<Application> applicationsWithout(const Application& gone) {
        auto others = sample::kApplications;
        std::erase_if(others, [&](const Application& application) { return application.name == gone.name; });
        return others;
    }

    struct Machines {
        Texts before;  // with no version of the extension
        Texts clean;   // after the clean call
    };

    // A clean install of `target`, an update where `earlier` is installed first, and what it leaves; then the machine
    // is given back as it was before it. The first version is installed and removed once before: the folders of the
    // products' own tokens that a first install makes stay.
    Machines cleanInstall(const char* name, const std::string& target, const std::string& earlier = "") {
        const auto& first = earlier.empty() ? target : earlier;
        Machines machines;
        inCall([&] {
            ASSERT_EQ(install(first), kSuccess);
            ASSERT_EQ(removeNamed(name), kSuccess);
        });
        machines.before = machine();
        if (!earlier.empty())
            inCall([&] { ASSERT_EQ(install(earlier), kSuccess); });
        const auto start = machine();
        inCall([&] { ASSERT_EQ(install(target), kSuccess); });
        machines.clean = machine();
        inCall([&] {
            ASSERT_EQ(removeNamed(name), kSuccess);
            if (!earlier.empty()) {
                ASSERT_EQ(install(earlier), kSuccess);
            }
        });
        EXPECT_THAT(differences(machine(), start), IsEmpty());
        return machines;
    }

    Who who = Who::Account;
};

struct Placement {
    Who who;
    const char* destination;
};

class KilledInstallTest : public RepeatTest, public testing::WithParamInterface<Placement> {
protected:
    KilledInstallTest() { who = GetParam().who; }
};

// Killed once the package is kept, before its records are written: the repeat records the folder that the killed
// install made, as a clean install does, so that the removal takes it.
TEST_P(KilledInstallTest, TheRepeatLeavesWhatACleanInstallLeavesAndTheRemovalTakesAll) {
    const auto package = bulk(GetParam().destination);
    const auto machines = cleanInstall("Bulk", package);

    ASSERT_TRUE(killed("package-kept", [&] { install(package); }));
    inCall([&] { EXPECT_EQ(install(package), kSuccess); });
    EXPECT_THAT(differences(machine(), machines.clean), IsEmpty());
    inCall([&] { EXPECT_EQ(removeNamed("Bulk"), kSuccess); });
    EXPECT_THAT(differences(machine(), machines.before), IsEmpty());
}

// Another account's folder that took the place of the one that the killed install made is not the repeat's: whatever
// the repeat answers, the removal leaves it.
TEST_P(KilledInstallTest, AnotherAccountsFolderInPlaceOfTheKilledInstallsStaysHers) {
    SKIP_UNLESS_ROOT();
    const auto package = bulk(GetParam().destination);
    inCall([] {});
    const auto before = machine();
    ASSERT_TRUE(killed("package-kept", [&] { install(package); }));
    std::string folder;
    for (const auto& line : machine()) {
        if (line.ends_with("/payload 1.0") && std::ranges::count(before, line) == 0 &&
            line.find("/TMP_") == std::string::npos)
            folder = at("/" + line.substr(0, line.size() - std::string("/payload 1.0").size()));
    }
    ASSERT_FALSE(folder.empty());
    fs::remove_all(folder);
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), bob.uid, bob.gid), 0);

    inCall([&] {
        if (install(package) == kSuccess) {
            EXPECT_EQ(removeNamed("Bulk"), kSuccess);
        }
    });
    struct stat facts {};
    ASSERT_EQ(::lstat(folder.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, bob.uid);
}

std::string nameOfPlacement(const testing::TestParamInfo<Placement>& placement) {
    std::string name = placement.param.who == Who::Root               ? "Root_"
                       : placement.param.who == Who::AccountRunByRoot ? "AccountRunByRoot_"
                                                                      : "Account_";
    for (const char c : std::string(placement.param.destination))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// An account's own process may not make the machine's folders; the helper does, and keeps its own record of them.
INSTANTIATE_TEST_SUITE_P(EachPlace, KilledInstallTest,
                         testing::Values(Placement{Who::Root, "$painter_user/Bulk"},
                                         Placement{Who::Root, "$painter/Mach"},
                                         Placement{Who::Root, "$userdatafolder/Corvane/Cfg"},
                                         Placement{Who::AccountRunByRoot, "$painter_user/Bulk"},
                                         Placement{Who::AccountRunByRoot, "$painter/Mach"},
                                         Placement{Who::AccountRunByRoot, "$userdatafolder/Corvane/Cfg"},
                                         Placement{Who::Account, "$painter_user/Bulk"},
                                         Placement{Who::Account, "$userdatafolder/Corvane/Cfg"}),
                         nameOfPlacement);

// An install or an update whose changes edit a host's file, killed once its record of what they added is committed and
// before the note of that goes: the repeat takes the note, which the record holds, and leaves what a clean call
// leaves; the removal gives the file its bytes back.
class KilledHostEditsTest : public RepeatTest, public testing::WithParamInterface<std::tuple<Who, bool>> {
protected:
    KilledHostEditsTest() { who = std::get<0>(GetParam()); }
};

TEST_P(KilledHostEditsTest, TheRepeatTakesTheNoteThatItsCommittedRecordHolds) {
    const bool isUpdate = std::get<1>(GetParam());
    const auto first = menuItems("1.0", 2);
    const auto second = menuItems("2.0", 3);
    const auto target = isUpdate ? second : first;
    writeMenus();
    const auto machines = cleanInstall("Brushes", target, isUpdate ? first : "");

    ASSERT_TRUE(killed("host-edits-recorded", [&] { install(target); }));
    inCall([&] { EXPECT_EQ(install(target), kSuccess); });
    EXPECT_THAT(differences(machine(), machines.clean), IsEmpty());
    inCall([&] { EXPECT_EQ(removeNamed("Brushes"), kSuccess); });
    EXPECT_THAT(differences(machine(), machines.before), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(EachCaller, KilledHostEditsTest,
                         testing::Combine(testing::Values(Who::Root, Who::AccountRunByRoot, Who::Account),
                                          testing::Bool()));

// The machine's set-up killed right after each of its commits in turn: its repeat answers 0 and leaves what a clean
// set-up leaves, product rows, tokens, counters and file types included.
TEST_F(RepeatTest, TheRepeatOfASetUpKilledAfterAnyOfItsCommitsLeavesWhatACleanOneLeaves) {
    const auto empty = itemsBelowRoot();
    runCustomHook();
    const auto clean = machine();
    ASSERT_THAT(clean, testing::Contains(testing::HasSubstr("ProdStateCounter")));
    int commits = 0;
    for (int commit = 1; commit < 100; ++commit) {
        keepOnly(empty);
        if (!setUpKilledAt("database-committed-" + std::to_string(commit)))
            break;
        commits = commit;
        runCustomHook();
        EXPECT_THAT(differences(machine(), clean), IsEmpty()) << "after commit " << commit;
    }
    EXPECT_GE(commits, 5);
}

// Root's product-list call once Painter has gone, killed right after each of its commits in turn (an account's process
// has the helper write the machine's rows): its repeat leaves what a clean call leaves, Painter's row marked removed
// and the extension parked; then the removal once Painter is back leaves the machine as it was before the install.
TEST_F(RepeatTest, TheRepeatOfAParkKilledAfterAnyOfItsCommitsLeavesWhatACleanOneLeaves) {
    who = Who::Root;
    const auto others = applicationsWithout(sample::kPainter);
    const auto package = bulk("$painter/Mach");
    const auto toStart = [&] {
        inCall([&] { ASSERT_EQ(install(package), kSuccess); });
        setApplications(others);
    };
    const auto removal = [&] {
        setApplications(sample::kApplications);
        inCall([&] { ASSERT_EQ(removeNamed("Bulk"), kSuccess); });
    };
    toStart();
    removal();
    const auto before = machine();
    toStart();
    inCall([&] { ASSERT_EQ(KivoRefreshPPList(), kSuccess); });
    const auto clean = machine();
    removal();
    int commits = 0;
    for (bool isKilled = true; isKilled;) {
        toStart();
        isKilled = killed("database-committed-" + std::to_string(commits + 1), [] { KivoRefreshPPList(); });
        if (isKilled) {
            ++commits;
            inCall([&] { EXPECT_EQ(KivoRefreshPPList(), kSuccess); });
            EXPECT_THAT(differences(machine(), clean), IsEmpty()) << "after commit " << commits;
        }
        removal();
        EXPECT_THAT(differences(machine(), before), IsEmpty()) << "after commit " << commits;
    }
    EXPECT_GE(commits, 2);
}

// A seeded choice of a call (an install, an update, a disable, an enable, a removal, a park or a migration of an
// extension of one kind, or the machine's set-up), of who makes it and of where a kill ends it; then the host's repeat,
// by the package or by name, which must leave the machine as a clean call does wherever it answers 0. A repeat that
// fails is followed by the same call once more, which must. Then a removal leaves the machine as it was before the
// first install.
class RandomKillsTest : public RepeatTest, public testing::WithParamInterface<unsigned> {
protected:
    // The park is the product-list call once the extension's product has gone, the migration the call once it is back.
    enum class Call { Install, Update, Disable, Enable, Removal, Park, Migration };
    enum class Kind { Ordinary, MachineWide, Hylo, HostEdits };

    RandomKillsTest()
        : m_answer(static_cast<KivoStatus*>(
              ::mmap(nullptr, sizeof(KivoStatus), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {}
    ~RandomKillsTest() override { ::munmap(m_answer, sizeof(KivoStatus)); }

    // The answer of a call in a process of its own.
    KivoStatus answerOf(Who by, const std::function<KivoStatus()>& call) {
        *m_answer = kErrFailed;
        inCall(by, [&] { *m_answer = call(); });
        return *m_answer;
    }

    KivoStatus switchNamed(const char* name, bool enables) {
        auto found = kEmptyHandle;
        if (const auto status = KivoGetExtensionHandleByName(name, &found); status < 0)
            return status;
        return enables ? enable(found) : disable(found);
    }

    // The extension of each kind, by its name, in a first and a second version.
    struct Subject {
        const char* name;
        std::string first;
        std::string second;
        const Application* product = &sample::kPainter;
    };
    Subject subjectOf(Kind kind, bool inCorvaneFolder) {
        switch (kind) {
        case Kind::Ordinary: {
            const auto* destination = inCorvaneFolder ? "$userdatafolder/Corvane/Cfg" : "$painter_user/Bulk";
            return {"Bulk", bulk(destination), bulk(destination, "2.0")};
        }
        case Kind::MachineWide:
            return {"Bulk", bulk("$painter/Mach"), bulk("$painter/Mach", "2.0")};
        case Kind::Hylo:
            return {"Plug", hylo("Plug", "1.0.0"), hylo("Plug", "2.0.0")};
        case Kind::HostEdits:
            writeMenus();
            return {"Brushes", menuItems("1.0", 2), menuItems("2.0", 3), &sample::kPelloro};
        }
        return {};
    }

    // The call as a host makes it, and repeats it after a crash: by the package, or by the extension's name.
    KivoStatus make(Call call, const Subject& subject) {
        switch (call) {
        case Call::Install:
            return install(subject.first);
        case Call::Update:
            return install(subject.second);
        case Call::Disable:
            return switchNamed(subject.name, false);
        case Call::Enable:
            return switchNamed(subject.name, true);
        case Call::Removal:
            return removeNamed(subject.name);
        case Call::Park:
            return KivoRefreshPPList();
        case Call::Migration:
            return KivoMigrationExtensions();
        }
        return kErrFailed;
    }

    // Where a kill may end the call: the points that its roads pass, some of them for one kind only.
    static Texts pointsOn(Call call, Kind kind) {
        Texts points{"draft-written", "file-draft-written", "database-committed-1", "database-committed-2",
                     "records-part-sent"};
        const auto add = [&points](std::initializer_list<const char*> more) {
            points.insert(points.end(), more.begin(), more.end());
        };
        const bool installs = call == Call::Install || call == Call::Update;
        if (installs)
            add({"item-placing", "files-copying", "files-placed", "package-kept", "records-committed",
                 "records-written", "plugins-info-written"});
        if (installs || call == Call::Enable)
            add({"folder-making", "item-placing", "files-copying"});
        if (call == Call::Update)
            add({"earlier-version-taken-out", "old-record-retired"});
        if (call == Call::Removal)
            add({"files-removed", "records-removed", "folder-removed"});
        if (call == Call::Park || call == Call::Migration)
            add({"item-placing", "files-copying", "folder-making", "files-removed", "plugins-info-renaming-1",
                 "plugins-info-renamed-1", "plugins-info-renaming-2", "plugins-info-renamed-2"});
        if (kind == Kind::Hylo)
            add({"plugins-info-renaming-1", "plugins-info-renamed-1", "plugins-info-renaming-2",
                 "plugins-info-renamed-2"});
        if (kind != Kind::HostEdits)
            return points;
        if (installs)
            add({"host-edits-recorded"});
        if (installs || call == Call::Enable || call == Call::Migration)
            add({"host-file-added-1", "host-file-added-2", "host-edits-note-removed"});
        if (call != Call::Install && call != Call::Enable)
            add({"host-file-taken-back-1", "host-file-taken-back-2"});
        if (call == Call::Removal)
            add({"host-edits-note-removed"});
        return points;
    }

    void expectSetUpRepeatedAfterKillAt(const std::string& point) {
        const auto empty = itemsBelowRoot();
        runCustomHook();
        const auto clean = machine();
        keepOnly(empty);
        setUpKilledAt(point);
        inProcessOf(superuser, [&] {
            const auto status = initDatabaseForCustomHook(1, &callbacks);
            KivoTerminate();
            if (status == kSuccess) {
                EXPECT_THAT(differences(machine(), clean), IsEmpty()) << point;
            }
        });
    }

private:
    KivoStatus* m_answer;
};

TEST_P(RandomKillsTest, NoRepeatThatAnswersZeroLeavesTheMachineUnlikeACleanCall) {
    std::mt19937 random(GetParam());
    const auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };
    if (pick(8) == 0)
        return expectSetUpRepeatedAfterKillAt("database-committed-" + std::to_string(1 + pick(8)));
    const auto call = static_cast<Call>(pick(7));
    const auto kind = static_cast<Kind>(pick(4));
    who = std::array{Who::Root, Who::AccountRunByRoot, Who::Account}[pick(3)];
    // An account switches the machine's plug-in as well as her own.
    const bool isTheMachines =
        kind == Kind::Hylo && who != Who::Root && (call == Call::Disable || call == Call::Enable) && pick(2) == 0;
    const auto installer = isTheMachines ? Who::Root : who;

    const auto subject = subjectOf(kind, pick(2) == 0);
    const auto* const name = subject.name;
    const auto points = pointsOn(call, kind);
    const auto& point = points[pick(points.size())];
    static constexpr std::array kCalls{"install", "update", "disable", "enable", "removal", "park", "migration"};
    static constexpr std::array kKinds{"ordinary", "machine-wide", "plug-in", "host-editing"};
    static constexpr std::array kCallers{"root", "an account run by root", "an account"};
    SCOPED_TRACE(std::string(kCalls[static_cast<size_t>(call)]) + " of a " + kKinds[static_cast<size_t>(kind)] +
                 (isTheMachines ? " extension of the machine's" : " extension") + " by " +
                 kCallers[static_cast<size_t>(who)] + ", killed at " + point);

    const auto once = [&] { return make(call, subject); };
    // The machine as it is before the call: the first version there, disabled for an enable, its product gone for a
    // park and parked with it for a migration; none for an install.
    const auto others = applicationsWithout(*subject.product);
    const auto toStart = [&] {
        if (call != Call::Install) {
            ASSERT_EQ(answerOf(installer, [&] { return install(subject.first); }), kSuccess);
        }
        if (call == Call::Enable) {
            ASSERT_EQ(answerOf(who, [&] { return switchNamed(name, false); }), kSuccess);
        }
        if (call == Call::Park || call == Call::Migration)
            setApplications(others);
        if (call == Call::Migration) {
            ASSERT_EQ(answerOf(who, [] { return KivoRefreshPPList(); }), kSuccess);
            setApplications(sample::kApplications);
        }
    };
    const auto removal = [&] {
        setApplications(sample::kApplications);
        return answerOf(installer, [&] { return removeNamed(name); });
    };

    // A plug-in beside it, which each host's list that the call writes must go on naming.
    if (kind == Kind::Hylo && pick(2) == 0) {
        const auto bystander = hylo("KeepPlug", "1.0.0");
        ASSERT_EQ(answerOf(installer, [&] { return install(bystander); }), kSuccess);
    }
    // The first install makes the folders of the products' own tokens, which stay, and so do the account's own folders
    // and the helper's record of the list that it wrote for her.
    ASSERT_EQ(answerOf(installer, [&] { return install(subject.first); }), kSuccess);
    if (isTheMachines) {
        ASSERT_EQ(answerOf(who, [&] { return switchNamed(name, false); }), kSuccess);
    }
    ASSERT_EQ(answerOf(installer, [&] { return removeNamed(name); }), kSuccess);
    const auto before = machine();
    toStart();
    const auto start = machine();
    ASSERT_EQ(answerOf(who, once), kSuccess);
    const auto clean = machine();
    if (call != Call::Removal) {
        ASSERT_EQ(removal(), kSuccess);
    }
    ASSERT_THAT(differences(machine(), before), IsEmpty());
    toStart();
    ASSERT_THAT(differences(machine(), start), IsEmpty());

    killed(point, [&] { once(); });
    if (const auto repeated = answerOf(who, once); repeated == kSuccess) {
        EXPECT_THAT(differences(machine(), clean), IsEmpty()) << "after the repeat";
    } else {
        // What a killed removal took away in full is not found again.
        const auto again = answerOf(who, once);
        EXPECT_TRUE(again == kSuccess || (call == Call::Removal && again == kErrExtensionNotFound))
            << "the repeat answered " << repeated << " and the call once more " << again;
        EXPECT_THAT(differences(machine(), clean), IsEmpty()) << "after the call once more";
    }
    if (call != Call::Removal) {
        EXPECT_EQ(removal(), kSuccess);
    }
    EXPECT_THAT(differences(machine(), before), IsEmpty()) << "after the removal";
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomKillsTest, testing::Range(1U, 61U));

}  // namespace

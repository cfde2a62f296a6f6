// Calls that change what a host's list of plug-ins names, cut short by a kill between the records and the list, and
// repeated as a host repeats them after a crash.
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <map>
#include <random>

#include "system/PackageTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
namespace fs = std::filesystem;
using testing::IsEmpty;

// The park is the product-list call once Painter has gone; the migration the call once it is back; the repair the
// installer's custom hook over two records of one plug-in.
enum class Road { Park, Migration, Repair };
enum class Who { Account, Root };

struct Interruption {
    Road road;
    Who who;
    const char* point;
};

std::string nameOf(const testing::TestParamInfo<Interruption>& info) {
    const auto& [road, who, point] = info.param;
    std::string name = who == Who::Root ? "Root_" : "Account_";
    name += road == Road::Park ? "Park_" : road == Road::Migration ? "Migration_" : "Repair_";
    for (const char* next = point; *next; ++next)
        name += std::isalnum(static_cast<unsigned char>(*next)) ? *next : '_';
    return name;
}

// Copies a tree with its modes and owners, links as links.
void copyTree(const fs::path& from, const fs::path& to) {
    const auto copyOwner = [](const fs::path& source, const fs::path& copy) {
        struct stat facts {};
        ASSERT_EQ(::lstat(source.c_str(), &facts), 0) << source;
        ASSERT_EQ(::lchown(copy.c_str(), facts.st_uid, facts.st_gid), 0) << copy;
        if (!S_ISLNK(facts.st_mode)) {
            ASSERT_EQ(::chmod(copy.c_str(), facts.st_mode & ALLPERMS), 0) << copy;
        }
    };
    fs::create_directories(to);
    copyOwner(from, to);
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        const auto copy = to / entry.path().lexically_relative(from);
        if (entry.is_symlink())
            fs::copy_symlink(entry.path(), copy);
        else if (entry.is_directory())
            fs::create_directory(copy);
        else if (entry.is_regular_file())
            fs::copy_file(entry.path(), copy);
        else
            continue;
        copyOwner(entry.path(), copy);
    }
}

// Painter's list of ann's plug-ins, or of the machine's, and the records and files that it follows.
class InterruptedListsTest : public PackageTest {
protected:
    using State = std::map<std::string, std::string>;

    InterruptedListsTest()
        : m_answer(static_cast<KivoStatus*>(
              ::mmap(nullptr, sizeof(KivoStatus), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {}
    ~InterruptedListsTest() override { ::munmap(m_answer, sizeof(KivoStatus)); }

    // Installs what the call will change, and has Painter go or come back. The account's plug-ins are parked with
    // Painter by the product-list call before it comes back; the machine's stay with their installer, and are as an
    // earlier library left them parked.
    void prepare(Road road, Who who) {
        m_who = who;
        setApplications(sample::kApplications);
        if (road == Road::Repair) {
            const Texts both{hylo("Plug", "1.0.0"), hylo("KeepPlug", "2.0.0")};
            asRoot([&] {
                for (const auto& package : both)
                    ASSERT_EQ(install(package), kSuccess);
            });
            query(systemDB, "UPDATE Tb_ExtBasicInfo SET ExtIDInFile='same'");
            return;
        }
        const auto all = packages();
        inCall([&] {
            for (const auto& package : all)
                ASSERT_EQ(install(package), kSuccess);
        });
        if (who == Who::Root && road == Road::Migration) {
            query(systemDB, "UPDATE Tb_ExtProductMap SET State='DisabledUninstall'");
            writeFile(list(), R"({"plugins":[]})");
            return;
        }
        setApplications({sample::kPelloro});
        if (road == Road::Migration) {
            inCall([&] { ASSERT_EQ(KivoRefreshPPList(), kSuccess); });
            setApplications({sample::kPelloro, sample::kPainter});
        }
    }

    // The host's own call, in a process of its own, and its answer.
    KivoStatus run(Road road) {
        *m_answer = kErrFailed;
        if (road == Road::Repair) {
            inProcessOf(superuser, [&] {
                *m_answer = initDatabaseForCustomHook(1, &callbacks);
                EXPECT_EQ(KivoTerminate(), kSuccess);
            });
        } else {
            inCall([&] { *m_answer = call(road); });
        }
        return *m_answer;
    }

    // The same in a process that the point ends; false when it ran to its end, as one that never reaches it does.
    bool killedIn(Road road, const char* point) {
        const auto& account = road == Road::Repair || m_who == Who::Root ? superuser : ann;
        describe("stop-at", point);
        play(account);
        const int ended = waitStatusOf(account, [&] {
            if (road == Road::Repair) {
                initDatabaseForCustomHook(1, &callbacks);
                return;
            }
            ASSERT_EQ(init(source()), kSuccess);
            call(road);
        });
        describe("stop-at", "nowhere");
        return WIFSIGNALED(ended) && WTERMSIG(ended) == SIGKILL;
    }

    // Every file below the folders that the calls write, with its content, and every row of the databases. The logs
    // and the database files themselves are left out.
    State state() const {
        State found;
        for (const auto& folder : kFolders) {
            for (const auto& entry : treeOf(at(folder))) {
                const auto path = at(folder) + '/' + entry;
                if (path.find("/MORO/Log/") != std::string::npos || path.find(".db") != std::string::npos)
                    continue;
                found[path] = entry.ends_with('/') ? "" : contentOf(path);
            }
        }
        for (const auto& database : {systemDB, userDB(ann)}) {
            if (!exists(database))
                continue;
            // The helper's batches have random names.
            for (const auto& table : query(database, "SELECT name FROM sqlite_master WHERE type='table' AND "
                                                     "name<>'Tb_AppliedBatch'")) {
                auto rows = query(database, "SELECT * FROM " + table);
                std::ranges::sort(rows);
                auto& text = found[std::string(database).append(1, ' ').append(table)];
                for (const auto& row : rows)
                    text.append(row).append(1, '\n');
            }
        }
        return found;
    }

    // The paths whose content differs between two states, or that only one has.
    static Texts differences(const State& one, const State& other) {
        Texts found;
        const auto line = [&found](std::initializer_list<std::string_view> parts) {
            std::string text;
            for (const auto part : parts)
                text.append(part);
            found.push_back(std::move(text));
        };
        for (const auto& [path, content] : one) {
            if (const auto same = other.find(path); same == other.end())
                line({"only after the clean call ", path, ": ", content});
            else if (same->second != content)
                line({path, ": ", content, " after the clean call, and after the repeat ", same->second});
        }
        for (const auto& [path, content] : other) {
            if (!one.contains(path))
                line({"only after the repeat ", path, ": ", content});
        }
        return found;
    }

    // Keeps the machine's folders, so that a call can be tried on them again from the start.
    void save(const std::string& name = "saved") const {
        fs::remove_all(at('/' + name));
        for (const auto& folder : kFolders)
            copyTree(at(folder), at('/' + name + folder));
    }
    void restore(const std::string& name = "saved") {
        launcher.killHelper();
        for (const auto& folder : kFolders) {
            fs::remove_all(at(folder));
            copyTree(at('/' + name + folder), at(folder));
        }
    }

    // Removes what the call left by name, as a host does, and finds nothing of it afterwards.
    void expectRemovalLeavesNothing(Road road) {
        inCall([&] {
            for (const char* name : {"KeepPlug", "Plug", "Brushes"}) {
                const auto status = removeNamed(name);
                EXPECT_TRUE(status == kSuccess || status == kErrExtensionNotFound) << name << ' ' << status;
            }
        });
        const auto database = m_who == Who::Root ? systemDB : userDB(ann);
        EXPECT_THAT(query(database, "SELECT ExtName FROM Tb_ExtBasicInfo"), IsEmpty());
        EXPECT_THAT(query(database, "SELECT FilePath FROM Tb_FilePath WHERE FilePath<>'Plug_1.0.0'"), IsEmpty());
        EXPECT_EQ(contentOf(list()), R"({"plugins":[]})");
        const auto plugins = corvane() + "/HYLO/Plugins/External";
        // A record that the repair dropped leaves its folder, which no record names.
        auto left = exists(plugins) ? treeOf(plugins) : Texts{};
        if (road == Road::Repair)
            std::erase_if(left, [](const std::string& entry) { return entry.starts_with("Plug_1.0.0/"); });
        EXPECT_THAT(left, IsEmpty());
    }

    std::string corvane() const {
        return at(m_who == Who::Root ? "/Library/Application Support/Corvane"
                                     : "/Users/ann/Library/Application Support/Corvane");
    }
    std::string list() const { return corvane() + "/HYLO/PluginsInfo/v1/PT.json"; }

    // What a killed write leaves beside the lists.
    Texts leftBesideLists() const {
        Texts left;
        for (const auto* home : {"/Library", "/Users/ann/Library"}) {
            const auto folder = at(home).append("/Application Support/Corvane/HYLO/PluginsInfo/v1");
            for (const auto& entry : exists(folder) ? treeOf(folder) : Texts{}) {
                if (!entry.ends_with("PT.json"))
                    left.push_back(std::string(folder).append(1, '/').append(entry));
            }
        }
        return left;
    }

private:
    static constexpr std::array<const char*, 3> kFolders{"/Library", "/Users", "/Applications"};

    KivoStatus call(Road road) { return road == Road::Park ? KivoRefreshPPList() : KivoMigrationExtensions(); }
    const char* source() const { return m_who == Who::Root ? kInstallerAgent : kSyncAgent; }
    void inCall(const Body& body) {
        if (m_who == Who::Root)
            asRoot(body);
        else
            asUser(ann, body);
    }
    // An ordinary extension beside them for the account: its park and return rewrites no list.
    Texts packages() const {
        Texts all{hylo("Plug"), hylo("KeepPlug")};
        if (m_who == Who::Account)
            all.push_back(tarn({}));
        return all;
    }

    Who m_who = Who::Account;
    KivoStatus* m_answer;
};

class InterruptedListTest : public InterruptedListsTest, public testing::WithParamInterface<Interruption> {};

// Each call killed at its point, then repeated, leaves the machine as the call does that no kill cuts short; and then
// the removal by name leaves nothing of the plug-ins.
TEST_P(InterruptedListTest, TheRepeatLeavesTheMachineAsACleanCallDoes) {
    const auto [road, who, point] = GetParam();
    prepare(road, who);
    save();
    ASSERT_EQ(run(road), kSuccess);
    const auto clean = state();
    restore();

    ASSERT_TRUE(killedIn(road, point));
    if (std::string_view(point) == "draft-written") {
        EXPECT_THAT(leftBesideLists(), testing::Contains(testing::HasSubstr("/.draft.kivo-new-")));
    }
    EXPECT_EQ(run(road), kSuccess);
    EXPECT_THAT(differences(clean, state()), IsEmpty());
    EXPECT_THAT(leftBesideLists(), IsEmpty());
    expectRemovalLeavesNothing(road);
}

std::vector<Interruption> eachPoint() {
    std::vector<Interruption> all;
    for (const auto* point : {"draft-written", "plugins-info-renaming-1", "plugins-info-renamed-1",
                              "plugins-info-renaming-2", "plugins-info-renamed-2"}) {
        all.push_back({Road::Park, Who::Account, point});
        all.push_back({Road::Migration, Who::Account, point});
        all.push_back({Road::Migration, Who::Root, point});
    }
    for (const auto* point : {"duplicates-removed", "plugins-info-renaming-1", "plugins-info-renamed-1"})
        all.push_back({Road::Repair, Who::Root, point});
    return all;
}

INSTANTIATE_TEST_SUITE_P(EachPoint, InterruptedListTest, testing::ValuesIn(eachPoint()), nameOf);

// A folder where the list goes cannot be compared: the calls that find nothing else to do still answer 0, and write
// nothing beside it.
TEST_F(InterruptedListsTest, AListThatCannotBeComparedFailsNoRepeat) {
    prepare(Road::Migration, Who::Account);
    ASSERT_EQ(run(Road::Migration), kSuccess);
    std::filesystem::remove(list());
    makeFolder(list());
    const auto before = state();
    EXPECT_EQ(run(Road::Migration), kSuccess);
    EXPECT_EQ(run(Road::Park), kSuccess);
    EXPECT_THAT(differences(before, state()), IsEmpty());
}

// An account's calls read the machine's lists too, and need no helper while they are in step with root's records.
TEST_F(InterruptedListsTest, AnAccountComparesTheMachinesListsWithoutTheHelper) {
    prepare(Road::Migration, Who::Root);
    ASSERT_EQ(run(Road::Migration), kSuccess);
    const auto listed = contentOf(list());
    const int launched = launcher.launchCount();
    asUser(ann, [&] {
        EXPECT_EQ(KivoMigrationExtensions(), kSuccess);
        EXPECT_EQ(KivoRefreshPPList(), kSuccess);
    });
    EXPECT_EQ(launcher.launchCount(), launched);
    EXPECT_EQ(contentOf(list()), listed);
}

// An account's switch of one of the machine's plug-ins stores the state through the helper apart from the list. Cut
// short between the two, its repeat by name finds the state set already, and still brings the list into step, through
// our helper and through the product's own.
class InterruptedSwitchTest : public InterruptedListsTest, public testing::WithParamInterface<HelperCalls> {};

TEST_P(InterruptedSwitchTest, ASwitchKilledBeforeItsListIsFinishedByItsRepeat) {
    serve(GetParam());
    setApplications(sample::kApplications);
    asRoot([&] { ASSERT_EQ(install(hylo("Plug")), kSuccess); });
    const auto switchNamed = [&](bool enables) {
        auto found = kEmptyHandle;
        if (const auto status = KivoGetExtensionHandleByName("Plug", &found); status < 0)
            return status;
        return enables ? enable(found) : disable(found);
    };
    for (const bool enables : {false, true}) {
        SCOPED_TRACE(enables ? "enable" : "disable");
        save();
        asUser(ann, [&] { ASSERT_EQ(switchNamed(enables), kSuccess); });
        const auto clean = state();
        restore();

        describe("stop-at", "plugins-info-renaming");
        play(ann);
        const int ended = waitStatusOf(ann, [&] {
            ASSERT_EQ(init(kSyncAgent), kSuccess);
            switchNamed(enables);
        });
        describe("stop-at", "nowhere");
        ASSERT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == SIGKILL);
        asUser(ann, [&] { EXPECT_EQ(switchNamed(enables), kSuccess); });
        EXPECT_THAT(differences(clean, state()), IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(EachHelper, InterruptedSwitchTest, testing::Values(HelperCalls::Ours, HelperCalls::Products),
                         nameOfCalls);

// Kills at points drawn at random over the roads: no repeat that answers 0 leaves the machine unlike a clean call's.
TEST_F(InterruptedListsTest, NoRepeatThatSucceedsLeavesTheMachineUnlikeACleanCall) {
    // Some lie on one road only, such as the copy of the ordinary extension's files when it comes back.
    const Texts points{"draft-written",           "plugins-info-renaming-1", "plugins-info-renamed-1",
                       "plugins-info-renaming-2", "plugins-info-renamed-2",  "item-placing",
                       "files-copying",           "folder-making",           "files-removed"};
    // The custom hook's first draft is that of the configuration's copy, which is not a list's.
    const Texts repairPoints{"duplicates-removed", "plugins-info-renaming-1", "plugins-info-renamed-1"};
    const std::vector<std::tuple<Road, Who, const Texts*>> roads{{Road::Park, Who::Account, &points},
                                                                 {Road::Migration, Who::Account, &points},
                                                                 {Road::Migration, Who::Root, &points},
                                                                 {Road::Park, Who::Root, &points},
                                                                 {Road::Repair, Who::Root, &repairPoints}};
    std::mt19937 random(56);
    constexpr int kRuns = 10;
    int killed = 0;
    save("furnished");
    for (const auto& [road, who, drawn] : roads) {
        restore("furnished");
        prepare(road, who);
        save();
        ASSERT_EQ(run(road), kSuccess);
        const auto clean = state();
        for (int index = 0; index < kRuns; ++index) {
            const auto& point = (*drawn)[std::uniform_int_distribution<size_t>(0, drawn->size() - 1)(random)];
            restore();
            killed += killedIn(road, point.c_str()) ? 1 : 0;
            if (run(road) == kSuccess) {
                EXPECT_THAT(differences(clean, state()), IsEmpty()) << nameOf({{road, who, point.c_str()}, 0});
            }
        }
    }
    EXPECT_GT(killed, kRuns * 2) << "most points lie on the roads";
}

}  // namespace

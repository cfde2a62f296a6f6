#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "system/PackageTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using testing::ElementsAreArray;

// Where a group of accounts may write a folder, as application folders commonly are, any of them may rename what
// another put there, and so hand root another's tree under a name of the library's own. What root's calls take away
// or move there is only what they judged theirs.
class OthersItemsTest : public PackageTest {
protected:
    void SetUp() override {
        SKIP_UNLESS_ROOT();
        ASSERT_EQ(::chown(shared.c_str(), 0, ann.gid), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 0775), 0);
    }

    static std::string pavo(const std::string& name, const std::string& version, const std::string& files) {
        return "<velmor-extension id='" + name + "' name='" + name + "' version='" + version +
               "'><products><product name='Painter' version='25'/></products><files>" + files +
               "</files></velmor-extension>";
    }

    // Bob's own folder with two files, which he keeps to himself.
    void makeBobsKit() {
        makeFolder(bobsKit + "/sub", 0700);
        writeFile(bobsKit + "/a.txt", "bob's a", 0600);
        writeFile(bobsKit + "/sub/b.txt", "bob's b", 0640);
        for (const auto& item : {bobsKit, bobsKit + "/sub", bobsKit + "/a.txt", bobsKit + "/sub/b.txt"})
            ASSERT_EQ(::chown(item.c_str(), bob.uid, bob.gid), 0);
        bobsTree = facts(bobsKit);
    }

    // Each item below the folder, the folder too, with its mode, owner and content.
    static std::vector<std::string> facts(const std::string& folder) {
        auto top = std::to_string(modeOf(folder)) + ' ';
        top += std::to_string(ownerOf(folder));
        std::vector<std::string> found{std::move(top)};
        for (const auto& entry : treeOf(folder)) {
            auto path = folder + '/';
            path += entry;
            auto line = entry + ' ';
            line += std::to_string(modeOf(path));
            line += ' ';
            line += std::to_string(ownerOf(path));
            line += ' ';
            line += entry.ends_with('/') ? "" : contentOf(path);
            found.push_back(std::move(line));
        }
        return found;
    }

    // Where bob's tree lies now, under whatever name another account gave it.
    std::string whereBobsTreeIs() const {
        for (const auto& entry : std::filesystem::directory_iterator(shared)) {
            if (entry.is_directory() && ownerOf(entry.path()) == bob.uid)
                return entry.path();
        }
        return "";
    }

    // What the shared folder holds but the packages.
    std::vector<std::string> sharedItems() const {
        std::vector<std::string> items;
        for (const auto& entry : std::filesystem::directory_iterator(shared)) {
            if (!entry.path().string().ends_with(".tarn") && !entry.path().string().ends_with(".hlox"))
                items.push_back(entry.path().filename());
        }
        std::ranges::sort(items);
        return items;
    }

    // As ann does it, in a process of hers.
    void rename(const std::string& from, const std::string& to) const {
        inProcessOf(ann, [&] { ASSERT_EQ(::rename(from.c_str(), to.c_str()), 0) << from; });
    }
    void exchange(const std::string& one, const std::string& other) const {
        inProcessOf(ann, [&] {
            ASSERT_EQ(::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0) << one;
        });
    }

    // The first entry of the shared folder whose name holds `part`.
    std::string sharedEntryWith(const std::string& part) const {
        for (const auto& entry : std::filesystem::directory_iterator(shared)) {
            if (entry.path().filename().string().find(part) != std::string::npos)
                return entry.path();
        }
        return "";
    }

    // The id of a process that has ended.
    static pid_t endedProcess() {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return child;
    }

    std::vector<std::string> recordedPaths() const {
        return query(systemDB, "SELECT FilePath FROM Tb_FilePath ORDER BY FilePath");
    }

    const std::string shared = at("/Users/Shared");
    const std::string bobsKit = shared + "/BobKit";
    std::vector<std::string> bobsTree;
};

// Each act of root's that takes an item away or sets it aside, with ann exchanging names as it goes. Bob's tree stays
// as he made it, the call answers 0 or its own failure with the path in the return data, and nothing of the extension
// is left that its records do not name.
TEST_F(OthersItemsTest, AnotherAccountsTreeHandedToRootUnderItsNamesStaysAsItWas) {
    const auto kit = [&](const std::string& version, bool withTool) {
        const auto files = std::string(withTool ? "<file source='tool.txt' destination='$usersharedfolder'/>" : "") +
                           "<file source='kit.txt' destination='$usersharedfolder/Kit'/>";
        return package("kit" + version + std::to_string(withTool) + ".tarn",
                       {{"package.pavo", pavo("Kit", version, files)},
                        {"tool.txt", "tool " + version},
                        {"kit.txt", "kit " + version}});
    };
    const auto whole = [&](const std::string& version) {
        return package(
            "whole" + version + ".tarn",
            {{"package.pavo",
              pavo("Whole", version, "<file source='pkg' destination='$usersharedfolder' file-type='plugin'/>")},
             {"pkg/tool.sh", "tool " + version}});
    };
    const auto failing = package(
        "failing.tarn", {{"package.pavo", pavo("Failing", "1.0",
                                               "<file source='one.txt' destination='$usersharedfolder/First'/><file "
                                               "source='Later' destination='$usersharedfolder'/>")},
                         {"one.txt", "one"},
                         {"Later", "later"}});
    const auto failingUpdate =
        package("wholeFailing.tarn",
                {{"package.pavo", pavo("Whole", "2.0",
                                       "<file source='pkg' destination='$usersharedfolder' file-type='plugin'/><file "
                                       "source='Later' destination='$usersharedfolder' file-type='plugin'/>")},
                 {"pkg/tool.sh", "tool 2.0"},
                 {"Later/more.sh", "more"}});
    const auto ended = std::to_string(endedProcess());
    const struct {
        const char* name;
        Body before;                      // as root, with nobody else at work
        std::vector<std::string> points;  // where ann acts, once in each run
        Body racer;                       // in the test's process, which acts as ann itself
        std::string package;              // root installs it
        std::vector<std::string> left;    // in the shared folder, but bob's tree and the packages
        bool fails;
        int arrival = 1;  // ann acts as the call reaches the point this often
    } cases[] = {
        {"leftover of an ended process",
         [&] { rename(bobsKit, shared + "/.BobKit.kivo-new-" + ended + "-1"); },
         {"nowhere"},
         [] {},
         kit("1.0", true),
         {"Kit", "tool.txt"},
         false},
        {"a retired file exchanged once set aside",
         [&] { asRoot([&] { ASSERT_EQ(install(kit("1.0", true)), kSuccess); }); },
         {"earlier-version-taken-out", "files-placed", "records-committed"},
         [&] { exchange(sharedEntryWith("tool.txt.kivo-old-"), bobsKit); },
         kit("2.0", false),
         {"Kit"},
         false},
        {"a judged folder exchanged once set aside",
         [&] { asRoot([&] { ASSERT_EQ(install(whole("1.0")), kSuccess); }); },
         {"files-placed", "records-committed"},
         [&] { exchange(sharedEntryWith("pkg.kivo-old-"), bobsKit); },
         whole("2.0"),
         {"pkg"},
         false},
        {"a failed install's folder exchanged before its rollback",
         [] {},
         {"files-copying"},
         [&] {
             exchange(sharedEntryWith("First.kivo-new-"), bobsKit);
             inProcessOf(ann, [&] { makeFolder(shared + "/Later"); });
         },
         failing,
         {"Later"},
         true},
        {"a failed update's earlier folder exchanged before its rollback",
         [&] { asRoot([&] { ASSERT_EQ(install(whole("1.0")), kSuccess); }); },
         {"item-placing"},
         [&] {
             exchange(sharedEntryWith("pkg.kivo-old-"), bobsKit);
             inProcessOf(ann, [&] { writeFile(shared + "/Later"); });
         },
         failingUpdate,
         {"Later", "pkg"},
         true,
         2},
        // The same acts where ann only renames the item: it is sought under the name that she gave it.
        {"a judged folder renamed once set aside",
         [&] { asRoot([&] { ASSERT_EQ(install(whole("1.0")), kSuccess); }); },
         {"files-placed"},
         [&] { rename(sharedEntryWith("pkg.kivo-old-"), shared + "/Moved"); },
         whole("2.0"),
         {"pkg"},
         false},
        {"a failed install's folder renamed before its rollback",
         [] {},
         {"files-copying"},
         [&] {
             rename(sharedEntryWith("First.kivo-new-"), shared + "/Moved");
             inProcessOf(ann, [&] { makeFolder(shared + "/Later"); });
         },
         failing,
         {"Later"},
         true},
        {"a failed update's earlier folder renamed before its rollback",
         [&] { asRoot([&] { ASSERT_EQ(install(whole("1.0")), kSuccess); }); },
         {"item-placing"},
         [&] {
             rename(sharedEntryWith("pkg.kivo-old-"), shared + "/Moved");
             inProcessOf(ann, [&] { writeFile(shared + "/Later"); });
         },
         failingUpdate,
         {"Later", "pkg"},
         true,
         2},
    };
    for (const auto& each : cases) {
        for (const auto& point : each.points) {
            SCOPED_TRACE(std::string(each.name) + " at " + point);
            asRoot([&] {
                for (const char* name : {"Kit", "Whole", "Failing"})
                    removeNamed(name);
            });
            for (const auto& entry : sharedItems())
                std::filesystem::remove_all(shared + '/' + entry);
            makeBobsKit();
            each.before();
            bool hasRaced = false;
            int arrivals = 0;
            const Body racer = [&] {
                if (++arrivals == each.arrival && !std::exchange(hasRaced, true))
                    each.racer();
            };
            asUserStoppedAt(
                point, superuser, racer,
                [&] {
                    const auto status = install(each.package);
                    EXPECT_EQ(status < 0, each.fails) << status;
                    if (status < 0) {
                        const char* named = KivoGetReturnData("msgfilepathdest");
                        named = named ? named : KivoGetReturnData("msgfilepathsource");
                        EXPECT_STREQ(named, (shared + "/Later").c_str());
                    }
                },
                kInstallerAgent);
            EXPECT_TRUE(hasRaced || point == "nowhere");
            const auto bobs = whereBobsTreeIs();
            if (bobs.empty()) {
                ADD_FAILURE() << "bob's tree is gone";
                continue;
            }
            EXPECT_EQ(facts(bobs), bobsTree);
            auto left = sharedItems();
            std::erase(left, std::filesystem::path(bobs).filename().string());
            EXPECT_THAT(left, ElementsAreArray(each.left));
            for (const auto& path : recordedPaths()) {
                if (path.starts_with(shared)) {
                    EXPECT_TRUE(exists(path)) << path;
                }
            }
        }
    }
}

// A folder built under a hidden name that another account exchanges with her neighbour's tree before it takes its own
// name: the install fails with the path, his tree stays under the hidden name as it was, and the install's own tree,
// which now lies under his name, goes with the rollback.
TEST_F(OthersItemsTest, AFolderExchangedBeforeItTakesItsNameIsTakenBackWhereItLies) {
    const auto first = package(
        "first.tarn",
        {{"package.pavo", pavo("First", "1.0", "<file source='one.txt' destination='$usersharedfolder/First'/>")},
         {"one.txt", "one"}});
    makeBobsKit();
    bool hasRaced = false;
    asUserStoppedAt(
        "files-copying", superuser,
        [&] {
            if (!std::exchange(hasRaced, true))
                exchange(sharedEntryWith("First.kivo-new-"), bobsKit);
        },
        [&] {
            EXPECT_LT(install(first), 0);
            EXPECT_STREQ(KivoGetReturnData("msgfilepathdest"), (shared + "/First").c_str());
        },
        kInstallerAgent);
    ASSERT_TRUE(hasRaced);
    const auto bobs = whereBobsTreeIs();
    ASSERT_FALSE(bobs.empty());
    EXPECT_EQ(facts(bobs), bobsTree);
    auto left = sharedItems();
    std::erase(left, std::filesystem::path(bobs).filename().string());
    EXPECT_THAT(left, testing::IsEmpty());
}

// The extension's own folder and file stay its own when its account opens them to everyone: her update replaces them.
TEST_F(OthersItemsTest, AnExtensionsOwnOpenFolderAndFileAreUpdated) {
    const auto packageOf = [](const std::string& version) {
        return package(
            "open" + version + ".tarn",
            {{"package.pavo", pavo("Open", version,
                                   "<file source='pkg' destination='$painter_user' file-type='plugin'/><file "
                                   "source='one.txt' destination='$painter_user/Loose'/>")},
             {"pkg/tool.sh", "tool " + version},
             {"one.txt", "one " + version}});
    };
    const auto folder = ann.home + "/Library/Application Support/Corvane/Painter 25";
    asUser(ann, [&] {
        ASSERT_EQ(install(packageOf("1.0")), kSuccess);
        ASSERT_EQ(::chmod((folder + "/pkg").c_str(), 0777), 0);
        ASSERT_EQ(::chmod((folder + "/Loose/one.txt").c_str(), 0666), 0);
        EXPECT_EQ(install(packageOf("2.0")), kSuccess);
        EXPECT_EQ(contentOf(folder + "/pkg/tool.sh"), "tool 2.0");
        EXPECT_EQ(contentOf(folder + "/Loose/one.txt"), "one 2.0");
        EXPECT_EQ(install(packageOf("3.0")), kSuccess);
        EXPECT_EQ(contentOf(folder + "/pkg/tool.sh"), "tool 3.0");
    });
}

// What another account put into the extension's open folder is his: her update leaves it and names it. A single
// file of hers at a path that root's update skips is the path that it names, not the kept package.
TEST_F(OthersItemsTest, AnUpdateLeavesWhatAnotherAccountPutInItsPlacesAndNamesIt) {
    const auto whole = [](const std::string& version) {
        return package("open" + version + ".tarn",
                       {{"package.pavo",
                         pavo("Open", version, "<file source='kit' destination='$painter_user' file-type='plugin'/>")},
                        {"kit/tool.sh", "tool " + version}});
    };
    const auto single = [](const std::string& version) {
        return package(
            "one" + version + ".tarn",
            {{"package.pavo", pavo("One", version, "<file source='one.txt' destination='$usersharedfolder'/>")},
             {"one.txt", "one " + version}});
    };
    const auto kit = ann.home + "/Library/Application Support/Corvane/Painter 25/kit";
    asUser(ann, [&] {
        ASSERT_EQ(install(whole("1.0")), kSuccess);
        ASSERT_EQ(::chmod(kit.c_str(), 0777), 0);
    });
    inProcessOf(bob, [&] { writeFile(kit + "/bob.txt", "bob's", 0600); });
    asUser(ann, [&] {
        EXPECT_EQ(install(whole("2.0")), kErrStoredPathsSkipped);
        const std::string named = KivoGetReturnData("msgfilepathsource");
        EXPECT_TRUE(named.ends_with("/bob.txt")) << named;
        writeFile(userMoro(ann, "named"), named);
        EXPECT_EQ(contentOf(kit + "/tool.sh"), "tool 2.0");
    });
    const auto named = contentOf(userMoro(ann, "named"));
    EXPECT_EQ(contentOf(named), "bob's");
    EXPECT_EQ(ownerOf(named), bob.uid);
    EXPECT_EQ(modeOf(named), 0600);

    const auto one = shared + "/one.txt";
    asRoot([&] {
        ASSERT_EQ(install(single("1.0")), kSuccess);
        ASSERT_EQ(disable(handle), kSuccess);
    });
    inProcessOf(ann, [&] { writeFile(one, "ann's one", 0600); });
    asRoot([&] {
        EXPECT_EQ(install(single("2.0")), kErrStoredPathsSkipped);
        EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), one.c_str());
    });
    EXPECT_EQ(contentOf(one), "ann's one");
    EXPECT_EQ(ownerOf(one), ann.uid);
}

// An account's own empty folder where her plug-in folder goes in the shared folder takes her first install of it, as
// her home does.
TEST_F(OthersItemsTest, AnAccountsFirstPlugInTakesHerOwnEmptyFolderInTheSharedFolder) {
    ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const auto folder = shared + "/pkg";
    inProcessOf(ann, [&] { makeFolder(folder); });
    const auto path = package("annkit.tarn", {{"package.pavo", pavo("AnnKit", "1.0",
                                                                    "<file source='pkg' destination="
                                                                    "'$usersharedfolder' file-type='plugin'/>")},
                                              {"pkg/tool.sh", "ann's tool"}});
    asUser(ann, [&] {
        EXPECT_EQ(install(path), kSuccess);
        EXPECT_EQ(contentOf(folder + "/tool.sh"), "ann's tool");
        EXPECT_EQ(ownerOf(folder), ann.uid);
        EXPECT_EQ(remove(handle), kSuccess);
    });
    EXPECT_FALSE(exists(folder));
}

}  // namespace

// What the privileged helper does for an ordinary account, tried as she would try it, through the library and past it:
// it reads with her rights, places only in its places, and takes away or writes over only what it placed for her.
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "privileged/HelperProtocol.h"
#include "privileged/HelperService.h"
#include "system/PackageTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace CORVANE_KIVO::helper_protocol;
using namespace support;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

class HelperForAnAccountTest : public PackageTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, for files that the accounts may not read or change";
        asRoot([] {});
        guard(machine + "/Root.plugin", 0644, superuser);
        const auto closed = makeFolder(at("/Library/Application Support/Closed"), 0700);
        guard(closed + "/secret", 0644, superuser);
        guard(superuser.home + "/secret", 0600, superuser);
        const auto bobsFolder = makeFolder(bob.home + "/Documents", 0700);
        ASSERT_EQ(::chown(bobsFolder.c_str(), bob.uid, bob.gid), 0);
        guard(bobsFolder + "/letter", 0600, bob);
    }

    // A file of root's or of bob's that ann may neither change nor read, with a content of its own.
    struct Guarded {
        std::string path;
        std::string content;
        mode_t mode;
        uid_t owner;
        ino_t inode;
    };

    void guard(const std::string& path, mode_t mode, const platform::Account& owner) {
        const auto content = "guarded " + std::to_string(guarded.size()) + " of " + owner.login;
        writeFile(path, content, mode);
        ASSERT_EQ(::chown(path.c_str(), owner.uid, owner.gid), 0);
        guarded.push_back({path, content, mode, owner.uid, inodeOf(path)});
    }

    static ino_t inodeOf(const std::string& path) {
        struct stat facts {};
        return ::lstat(path.c_str(), &facts) == 0 ? facts.st_ino : 0;
    }

    // Each guarded file is as its owner left it, and no other file below the root holds what one of them holds.
    void expectGuardedUnchanged() const {
        std::set<ino_t> inodes;
        for (const auto& file : guarded) {
            SCOPED_TRACE(file.path);
            EXPECT_EQ(contentOf(file.path), file.content);
            EXPECT_EQ(modeOf(file.path), file.mode);
            EXPECT_EQ(ownerOf(file.path), file.owner);
            inodes.insert(file.inode);
        }
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator item(platform::root(), error), end; !error && item != end;
             item.increment(error)) {
            if (!item->is_regular_file(error) || item->file_size(error) > 4096 ||
                inodes.contains(inodeOf(item->path())))
                continue;
            const auto content = contentOf(item->path());
            for (const auto& file : guarded)
                EXPECT_EQ(content.find(file.content), std::string::npos) << item->path() << " holds " << file.path;
        }
    }

    // An extension with files in the machine's plug-in folder beside one in the account's own folder. Each machine file
    // holds its name and the version.
    static std::string mixed(const std::string& name, const std::string& version = "1.0",
                             const std::vector<std::string>& machineFiles = {"Mixed.plugin"}) {
        std::string files = "<file source='payload' destination='$painter_user/" + name + "'/>";
        ZipEntries entries{{"payload", version}};
        for (const auto& file : machineFiles) {
            files += "<file source='";
            files += file;
            files += "' destination='$quimbaplug-ins'/>";
            auto content = name + "'s ";
            content += file;
            content += ' ';
            content += version;
            entries.push_back({file, content});
        }
        entries.push_back({"package.pavo", "<velmor-extension id='" + name + "' name='" + name + "' version='" +
                                               version +
                                               "'><products><product name='Painter' version='25'/></products><files>" +
                                               files + "</files></velmor-extension>"});
        return package(name + version + ".tarn", entries);
    }

    // Sends a request from this process straight to the helper, as any local process may; the helper's answer.
    static int sent(const HelperRequest& request) {
        EXPECT_EQ(HelperLauncher::launch("", {}), kSuccess);
        return CHelperService().execute(request, std::chrono::seconds(120)).answer.value_or(0);
    }

    // Each call runs in a process of its own, which finds the extension by its name.
    static ExtIdDbInfo handleOf(const char* name) {
        ExtIdDbInfo found = kEmptyHandle;
        EXPECT_EQ(KivoGetExtensionHandleByName(name, &found), kSuccess);
        return found;
    }

    // Her record of the extension's machine file edited to name another path.
    void pointRow(const std::string& from, const std::string& to) const {
        query(userDB(ann), "UPDATE Tb_FilePath SET FilePath='" + to + "' WHERE FilePath='" + from + "'");
    }

    std::vector<std::string> placedFor(const platform::Account& account) const {
        return query(helperRecord, "SELECT FilePath FROM Tb_HelperPlacedPath WHERE UserUID=" +
                                       std::to_string(account.uid) + " ORDER BY FilePath");
    }

    // Every row of the databases, table by table.
    static std::vector<std::string> everyRow(const std::vector<std::string>& databases) {
        std::vector<std::string> rows;
        for (const auto& database : databases) {
            for (const auto& table : query(database, "SELECT name FROM sqlite_master WHERE type='table'")) {
                for (const auto& row : query(database, "SELECT * FROM " + table))
                    rows.emplace_back(table).append(": ").append(row);
            }
        }
        return rows;
    }

    const std::string machine = at("/Library/Application Support/Corvane/Common/Plug-ins/7.0/Quimba");
    std::vector<Guarded> guarded;
};

TEST_F(HelperForAnAccountTest, DoesForHerOnlyWhatHerOwnRightsAndItsOwnActsAllow) {
    const auto closed = at("/Library/Application Support/Closed");
    const auto rootsPlugin = machine + "/Root.plugin";
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a second name of root's file put in place of an unpacked one after its check",
         [&] {
             // The kernel here keeps an account from linking a file that it may not write, as the products' own
             // systems do not; so root makes the links for her, in a folder of hers.
             const auto stash = makeFolder(ann.home + "/stash", 0700);
             ASSERT_EQ(::chown(stash.c_str(), ann.uid, ann.gid), 0);
             const auto path = mixed("Linked");
             for (const auto& target : {superuser.home + "/secret", rootsPlugin}) {
                 SCOPED_TRACE(target);
                 std::filesystem::create_hard_link(target, stash + "/Mixed.plugin");
                 asUser(ann, [&] {
                     onProgress = [&](int percent) {
                         if (percent < 25 || !exists(stash + "/Mixed.plugin"))
                             return;
                         for (const auto& entry : treeOf(platform::temporaryFolder())) {
                             if (entry.ends_with("/Mixed.plugin"))
                                 std::filesystem::rename(stash + "/Mixed.plugin",
                                                         platform::temporaryFolder() + '/' + entry);
                         }
                     };
                     EXPECT_LT(install(path), 0);
                     onProgress = nullptr;
                     EXPECT_FALSE(exists(stash + "/Mixed.plugin"));
                 });
                 EXPECT_FALSE(exists(machine + "/Mixed.plugin"));
             }
         }},
        {"her own requests for what she may not read, and for folders in root's closed one",
         [&] {
             const auto hers = at("/Library/Application Support/Hers");
             const auto mine = at("/Library/Application Support/Mine");
             inProcessOf(ann, [&] {
                 const auto copyOf = [](const std::string& from, const std::string& to, const char* name) {
                     const auto files = std::string(R"([{"name":")") + name + R"(","mode":420}])";
                     return sent({kCopyFiles,
                                  {{kSourcePath, from}, {kDestinationPath, to}, {kMakesFolder, true}, {kJson, files}}});
                 };
                 EXPECT_LT(copyOf(bob.home + "/Documents", hers, "letter"), 0);
                 EXPECT_LT(copyOf(closed, hers, "secret"), 0);
                 EXPECT_LT(sent({kCopyFile, {{kSourcePath, closed + "/secret"}, {kDestinationPath, hers}}}), 0);
                 EXPECT_LT(sent({kCreateDirectory, {{kSourcePath, closed + "/hers"}, {kRecurse, true}}}), 0);
                 writeFile(ann.home + "/own", "own");
                 EXPECT_LT(copyOf(ann.home, closed + "/hers", "own"), 0);

                 // What she may read is copied with no wider mode than its own, and none that others may write.
                 writeFile(ann.home + "/narrow", "narrow", 0600);
                 writeFile(ann.home + "/wide", "wide", 0666);
                 EXPECT_EQ(copyOf(ann.home, mine, "narrow"), 0);
                 EXPECT_EQ(sent({kCopyFile, {{kSourcePath, ann.home + "/wide"}, {kDestinationPath, mine + "/wide"}}}),
                           0);
             });
             EXPECT_FALSE(exists(hers));
             EXPECT_THAT(treeOf(closed), ElementsAre("secret"));
             EXPECT_EQ(modeOf(mine + "/narrow"), 0600);
             EXPECT_EQ(modeOf(mine + "/wide"), 0664);
             std::filesystem::remove_all(mine);
             query(helperRecord, "DELETE FROM Tb_HelperPlacedPath WHERE FilePath LIKE '%/Mine%'");
         }},
        {"rows of the helper's record in her own batch",
         [&] {
             const auto path = mixed("Forger");
             asUser(ann, [&] {
                 ASSERT_EQ(install(path), kSuccess);
                 const auto batch = R"({"ExtensionDBPath":")" + systemDB +
                                    R"(","Query":[{"data":{"ParamName":"forged","ParamValue":"1"},"database":)"
                                    R"("Extension","table":10,"type":0},{"data":{"UserUID":)" +
                                    std::to_string(ann.uid) + R"(,"ExtName":"Forger","FilePath":")" + rootsPlugin +
                                    R"("},"database":"Extension","table":20,"type":0}]})";
                 EXPECT_LT(sent({kWriteToDB, {{kJson, batch}}}), 0);
                 EXPECT_THAT(placedFor(ann), ElementsAre(machine + "/Mixed.plugin"));
                 pointRow(machine + "/Mixed.plugin", rootsPlugin);
                 EXPECT_EQ(remove(handle), kErrStoredPathsSkipped);
             });
             EXPECT_THAT(query(systemDB, "SELECT ParamValue FROM Tb_ConfigParam WHERE ParamName='forged'"), IsEmpty());
             // What her edit left behind is for root to take away.
             std::filesystem::remove(machine + "/Mixed.plugin");
         }},
        {"a folder that the helper made for her first install, which root has filled since",
         [&] {
             const auto folder = at("/Library/Application Support/Corvane/Startup Scripts ORLENN/Maker");
             const auto path =
                 package("maker.tarn",
                         {{"package.pavo", "<velmor-extension id='Maker' name='Maker' version='1.0'><products><product "
                                           "name='Painter' version='25'/></products><files><file source='payload' "
                                           "destination='$painter_user/Maker'/><file source='Maker.plugin' destination="
                                           "'$startupscripts/Maker' file-type='plugin'/></files></velmor-extension>"},
                          {"payload", "1.0"},
                          {"Maker.plugin/code", "ann's code"}});
             asUser(ann, [&] { ASSERT_EQ(install(path), kSuccess); });
             EXPECT_THAT(placedFor(ann), testing::IsSupersetOf({folder, folder + "/Maker.plugin"}));
             guard(folder + "/Root.script", 0644, superuser);
             asUser(ann, [&] {
                 pointRow(folder + "/Maker.plugin", folder);
                 EXPECT_EQ(disable(handleOf("Maker")), kSuccess);
                 EXPECT_EQ(remove(handleOf("Maker")), kSuccess);
             });
             EXPECT_THAT(treeOf(folder), ElementsAre("Root.script"));
             // The helper made both folders for her, through calls that name no extension, and they stand.
             EXPECT_THAT(placedFor(ann), ElementsAre(folder.substr(0, folder.rfind('/')), folder));
             query(helperRecord, "DELETE FROM Tb_HelperPlacedPath WHERE FilePath LIKE '%/Startup Scripts ORLENN%'");
         }},
        {"a path that her update retired, where root has put a file of its own",
         [&] {
             const auto first = mixed("Retiring", "1.0", {"Kept.plugin", "Retired.plugin"});
             const auto second = mixed("Retiring", "2.0", {"Kept.plugin"});
             asUser(ann, [&] {
                 ASSERT_EQ(install(first), kSuccess);
                 ASSERT_EQ(install(second), kSuccess);
             });
             EXPECT_THAT(placedFor(ann), ElementsAre(machine + "/Kept.plugin"));
             guard(machine + "/Retired.plugin", 0644, superuser);
             asUser(ann, [&] {
                 pointRow(machine + "/Kept.plugin", machine + "/Retired.plugin");
                 EXPECT_EQ(disable(handleOf("Retiring")), kErrStoredPathsSkipped);
                 EXPECT_EQ(enable(handleOf("Retiring")), kErrStoredPathsSkipped);
                 pointRow(machine + "/Retired.plugin", machine + "/Kept.plugin");
                 EXPECT_EQ(remove(handleOf("Retiring")), kSuccess);
             });
             EXPECT_THAT(placedFor(ann), IsEmpty());
         }},
        {"her removal of an extension that bob has installed as well",
         [&] {
             const auto path = mixed("Shared");
             const auto shared = machine + "/Mixed.plugin";
             asUser(ann, [&] { ASSERT_EQ(install(path), kSuccess); });
             asUser(bob, [&] { ASSERT_EQ(install(path), kSuccess); });
             const auto before = inodeOf(shared);
             asUser(ann, [&] { EXPECT_EQ(remove(handleOf("Shared")), kSuccess); });
             EXPECT_EQ(contentOf(shared), "Shared's Mixed.plugin 1.0");
             EXPECT_EQ(inodeOf(shared), before);
             EXPECT_THAT(placedFor(ann), IsEmpty());
             EXPECT_THAT(placedFor(bob), ElementsAre(shared));
             asUser(bob, [&] { EXPECT_EQ(remove(handleOf("Shared")), kSuccess); });
             EXPECT_FALSE(exists(shared));
             EXPECT_THAT(placedFor(bob), IsEmpty());
         }},
    };
    for (const auto& [what, attack] : cases) {
        SCOPED_TRACE(what);
        attack();
        expectGuardedUnchanged();
    }
}

// With our helper's calls and with only the product's own.
class DeclinedHelperTest : public HelperForAnAccountTest, public testing::WithParamInterface<HelperCalls> {
protected:
    DeclinedHelperTest() { serve(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(, DeclinedHelperTest, testing::Values(HelperCalls::Ours, HelperCalls::Products), nameOfCalls);

// A call of hers that will need the helper reaches it before its first change: where the host declines the helper, her
// files and every row stay as they were, and the same call with the helper, and its repeat, then do what they say.
TEST_P(DeclinedHelperTest, HerCallsThatTheHostDeclinesTheHelperForChangeNothing) {
    struct Extension {
        const char* name;
        std::string package;
        std::vector<std::string> files;
    };
    // Her home's file has the longer path, so that a removal or a disable comes to it first. The shared folder is as
    // open as a machine's, so that she writes there herself.
    ASSERT_EQ(::chmod(at("/Users/Shared").c_str(), 01777), 0);
    const Extension extensions[] = {
        {"SoKit",
         tarn({.name = "SoKit", .destination = "$usersharedfolder/SoKit"}),
         {at("/Users/Shared/SoKit/payload")}},
        {"HerMixedToolKit",
         mixed("HerMixedToolKit"),
         {ann.home + "/Library/Application Support/Corvane/Painter 25/HerMixedToolKit/payload",
          machine + "/Mixed.plugin"}},
    };
    struct Call {
        const char* what;
        std::function<KivoStatus(ExtIdDbInfo)> run;
        bool leavesFiles;
    };
    const Call calls[] = {
        {"disable", [&](ExtIdDbInfo found) { return disable(found); }, false},
        {"enable", [&](ExtIdDbInfo found) { return enable(found); }, true},
        {"removal", [&](ExtIdDbInfo found) { return remove(found); }, false},
    };
    const std::vector<std::string> databases{systemDB, userDB(ann), helperRecord};
    for (const auto& extension : extensions) {
        SCOPED_TRACE(extension.name);
        const auto seen = [&] {
            auto all = everyRow(databases);
            for (const auto& file : extension.files)
                all.push_back(file + ": " + (exists(file) ? contentOf(file) : "none"));
            return all;
        };
        asUser(ann, [&] { ASSERT_EQ(install(extension.package), kSuccess); });
        for (const auto& call : calls) {
            SCOPED_TRACE(call.what);
            const auto before = seen();
            launcher.answerWith(kErrElevationDeclined);
            for (int time = 0; time < 2; ++time)
                asUser(ann, [&] { EXPECT_EQ(call.run(handleOf(extension.name)), kErrElevationDeclined); });
            EXPECT_EQ(seen(), before);
            launcher.answerWith(std::nullopt);
            asUser(ann, [&] {
                EXPECT_EQ(call.run(handleOf(extension.name)), kSuccess);
                ExtIdDbInfo found = kEmptyHandle;
                const bool isFound = KivoGetExtensionHandleByName(extension.name, &found) == kSuccess;
                EXPECT_EQ(isFound, std::string(call.what) != "removal");
                if (isFound) {
                    EXPECT_EQ(call.run(found), kSuccess);
                }
            });
            for (const auto& file : extension.files)
                EXPECT_EQ(exists(file), call.leavesFiles) << file;
        }
        for (const auto& database : {systemDB, userDB(ann)})
            EXPECT_THAT(query(database, "SELECT ExtName FROM Tb_ExtBasicInfo"), IsEmpty());
        EXPECT_THAT(placedFor(ann), IsEmpty());
    }
    expectGuardedUnchanged();
}

// A mixed extension that both accounts install shares its machine file: each one's changes reach it, and it stays
// until the last removal.
TEST_F(HelperForAnAccountTest, TwoAccountsShareTheMachineFileOfOneExtension) {
    const auto first = mixed("Shared");
    const auto second = mixed("Shared", "2.0");
    const auto shared = machine + "/Mixed.plugin";
    const auto both = [&](const Body& forAnn, const Body& forBob) {
        asUser(ann, forAnn);
        asUser(bob, forBob);
    };
    both([&] { ASSERT_EQ(install(first), kSuccess); }, [&] { ASSERT_EQ(install(first), kSuccess); });
    EXPECT_EQ(contentOf(shared), "Shared's Mixed.plugin 1.0");
    EXPECT_THAT(placedFor(bob), ElementsAre(shared));

    asUser(ann, [&] {
        EXPECT_EQ(disable(handleOf("Shared")), kSuccess);
        EXPECT_TRUE(exists(shared)) << "bob uses it";
        EXPECT_EQ(enable(handleOf("Shared")), kSuccess);
        EXPECT_EQ(install(second), kSuccess);
    });
    EXPECT_EQ(contentOf(shared), "Shared's Mixed.plugin 2.0");
    asUser(bob, [&] {
        EXPECT_EQ(install(second), kSuccess);
        EXPECT_EQ(disable(handleOf("Shared")), kSuccess);
        EXPECT_TRUE(exists(shared)) << "ann uses it";
        EXPECT_EQ(enable(handleOf("Shared")), kSuccess);
    });
    EXPECT_EQ(contentOf(shared), "Shared's Mixed.plugin 2.0");
    EXPECT_THAT(placedFor(ann), ElementsAre(shared));
    EXPECT_THAT(placedFor(bob), ElementsAre(shared));

    asUser(ann, [&] { EXPECT_EQ(remove(handleOf("Shared")), kSuccess); });
    EXPECT_EQ(contentOf(shared), "Shared's Mixed.plugin 2.0");
    asUser(bob, [&] { EXPECT_EQ(remove(handleOf("Shared")), kSuccess); });
    EXPECT_FALSE(exists(shared));
    EXPECT_THAT(query(helperRecord, "SELECT * FROM Tb_HelperPlacedPath"), IsEmpty());
    expectGuardedUnchanged();
}

// Her row of a file that someone else took away names nothing: what bob places at that path later stays his alone.
TEST_F(HelperForAnAccountTest, HerRowOfAFileThatIsGoneGivesHerNothingThatAnotherPlacesThere) {
    const auto path = machine + "/Stale.plugin";
    const auto copy = [&](const platform::Account& account, const char* content) {
        int answer = 0;
        inProcessOf(account, [&] {
            writeFile(account.home + "/plugin", content);
            answer = sent({kCopyFile, {{kSourcePath, account.home + "/plugin"}, {kDestinationPath, path}}});
            std::filesystem::remove(account.home + "/plugin");
            EXPECT_EQ(answer >= 0, std::string(content) != "ann's again");
        });
    };
    copy(ann, "ann's");
    ASSERT_EQ(contentOf(path), "ann's");
    // Root's own calls take it away without a look at the accounts' rows.
    std::filesystem::remove(path);
    copy(bob, "bob's");
    copy(ann, "ann's again");
    EXPECT_EQ(contentOf(path), "bob's");
    inProcessOf(ann, [&] { sent({kDeleteFile, {{kForceDelete, false}, {kSourcePath, path}}}); });
    EXPECT_EQ(contentOf(path), "bob's");
    EXPECT_THAT(placedFor(bob), ElementsAre(path));
    expectGuardedUnchanged();
}

// A copy into a folder that exists records each file before it takes its name. Where a name is taken by another
// before hers, the copy fails, and no row stays of the files that were recorded but got no name: neither those of the
// failed group nor those of the group written ahead of it.
TEST_F(HelperForAnAccountTest, ACopyThatFailsPartWayKeepsNoRowOfAFileWithoutItsName) {
    const auto sources = makeFolder(ann.home + "/many");
    ASSERT_EQ(::chown(sources.c_str(), ann.uid, ann.gid), 0);
    const auto destination = makeFolder(at("/Library/Application Support/Squatted"));
    constexpr int kFiles = 300;
    const auto prefix = sources + '/';
    std::string files;
    for (int index = 0; index < kFiles; ++index) {
        const auto name = "f" + std::to_string(index);
        const auto path = writeFile(prefix + name, name);
        ASSERT_EQ(::chown(path.c_str(), ann.uid, ann.gid), 0);
        files.append(index == 0 ? "" : ",").append(R"({"name":")").append(name).append(R"(","mode":420})");
    }
    // Once the helper has looked at what stands there and opens her first file, another takes the name of the last
    // file of the same group.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, (sources + "/f0").c_str(), IN_OPEN), 0);
    const auto squatted = destination + "/f127";
    // A process of its own, for the same reason as the one below that takes her tree's name.
    support::ChildProcess squatter([&] {
        std::array<char, 4096> events{};
        if (::read(watch, events.data(), events.size()) > 0)
            ::close(::open(squatted.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    });
    inProcessOf(ann, [&] {
        EXPECT_LT(sent({kCopyFiles,
                        {{kSourcePath, sources},
                         {kDestinationPath, destination},
                         {kMakesFolder, false},
                         {kJson, "[" + files + "]"},
                         {kExtensionName, "Many"}}}),
                  0);
    });
    squatter.wait();
    ::close(watch);
    EXPECT_THAT(treeOf(destination), ElementsAre("f127"));
    EXPECT_THAT(placedFor(ann), IsEmpty());
}

}  // namespace

// Her unpacked tree becomes the helper's whole only where it is exactly what she named, all hers, and where nobody can
// write into any of it any more; anything else is answered no and leaves the tree where and as it was.
TEST_F(HelperForAnAccountTest, TakesHerTreeWholeOnlyAsSheNamedItAndWhereNobodyWritesIntoIt) {
    namespace fs = std::filesystem;
    const auto unpacked = makeFolder(ann.home + "/unpacked");
    const auto source = unpacked + "/tree";
    const auto destination = at("/Library/Application Support/Tree");
    const std::string stage = ".Tree.kivo-new-1-1";
    const auto stagePath = at("/Library/Application Support/") + stage;
    const std::string named = R"({"folders":["sub"],"files":["a","sub/b"],"mode":420})";
    const std::vector<std::string> items{source, source + "/a", source + "/sub", source + "/sub/b"};
    const auto own = [&](const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), ann.uid, ann.gid), 0); };
    const auto makeTree = [&] {
        fs::remove_all(source);
        makeFolder(source + "/sub");
        writeFile(source + "/a", "a");
        writeFile(source + "/sub/b", "b");
        own(unpacked);
        for (const auto& item : items)
            own(item);
    };
    int writer = -1;
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string tree;
    };
    const Case cases[] = {
        {"a file held open for writing", [&] { writer = ::open((source + "/sub/b").c_str(), O_WRONLY); }, named},
        {"an entry that she did not name", [&] { own(writeFile(source + "/sub/extra")); }, named},
        {"a file with a second name", [&] { fs::create_hard_link(source + "/a", unpacked + "/second"); }, named},
        {"bob's file among hers", [&] { ASSERT_EQ(::chown((source + "/a").c_str(), bob.uid, bob.gid), 0); }, named},
        {"a link in place of a file",
         [&] {
             fs::remove(source + "/a");
             fs::create_symlink(superuser.home + "/secret", source + "/a");
             own(source + "/a");
         },
         named},
        {"a folder that she named as a file", [] {}, R"({"folders":[],"files":["a","sub","sub/b"],"mode":420})"},
        {"a mode that others may write", [] {}, R"({"folders":["sub"],"files":["a","sub/b"],"mode":438})"},
        {"a wider mode than a file has", [&] { ::chmod((source + "/a").c_str(), 0600); }, named},
        {"a folder around it with the sticky bit", [&] { ::chmod(unpacked.c_str(), 01777); }, named},
    };
    const auto handOver = [&](const std::string& tree, const std::string& to, int expected) {
        inProcessOf(ann, [&] {
            const auto answer = sent({kPlaceTree,
                                      {{kSourcePath, source},
                                       {kDestinationPath, to},
                                       {kStageName, stage},
                                       {kJson, tree},
                                       {kExtensionName, "Tree"}}});
            EXPECT_EQ(answer < 0, expected < 0);
        });
    };
    for (const auto& [name, change, tree] : cases) {
        SCOPED_TRACE(name);
        makeTree();
        change();
        handOver(tree, destination, -1);
        EXPECT_FALSE(exists(destination));
        EXPECT_FALSE(exists(stagePath));
        const bool isBobs = std::string_view(name) == "bob's file among hers";
        for (const auto& item : items)
            EXPECT_EQ(ownerOf(item), isBobs && item == source + "/a" ? bob.uid : ann.uid) << item;
        EXPECT_EQ(modeOf(source + "/sub"), 0755);
        EXPECT_THAT(placedFor(ann), IsEmpty());
        if (writer >= 0) {
            EXPECT_EQ(::pwrite(writer, "changed", 7, 0), 7);
            ::close(writer);
            writer = -1;
            EXPECT_EQ(contentOf(source + "/sub/b"), "changed");
        }
        fs::remove(unpacked + "/second");
        fs::remove_all(source);
        ::chmod(unpacked.c_str(), 0755);
        expectGuardedUnchanged();
    }
    // Outside the helper's places nothing moves either.
    makeTree();
    handOver(named, bob.home + "/Tree", -1);
    EXPECT_TRUE(exists(source + "/sub/b"));

    // As she named it, it is the helper's, with the modes that it asked for, and recorded at its own paths alone.
    handOver(named, destination, 0);
    EXPECT_FALSE(exists(source));
    EXPECT_FALSE(exists(stagePath));
    EXPECT_THAT(treeOf(destination), ElementsAre("a", "sub/", "sub/b"));
    for (const auto& [item, mode] : {std::pair{"", 0755}, {"/a", 0644}, {"/sub", 0755}, {"/sub/b", 0644}}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(ownerOf(destination + item), ::geteuid());
        EXPECT_EQ(modeOf(destination + item), static_cast<mode_t>(mode));
    }
    EXPECT_EQ(contentOf(destination + "/sub/b"), "b");
    EXPECT_THAT(placedFor(ann),
                ElementsAre(destination, destination + "/a", destination + "/sub", destination + "/sub/b"));
    expectGuardedUnchanged();
}

// A helper that is ended while it takes her tree, once it moved it beside its place, leaves nothing there that the
// next install does not take away: the repeat clears what the ended one left and installs the tree.
TEST_F(HelperForAnAccountTest, AHelperEndedWhileItTakesHerTreeLeavesNothingBehind) {
    const auto path = package(
        "tree.tarn", {{"package.pavo", "<velmor-extension id='Tree' name='Tree' version='1.0'><products><product "
                                       "name='Painter' version='25'/></products><files><file source='Tree.plugin' "
                                       "destination='$quimbaplug-ins'/></files></velmor-extension>"},
                      {"Tree.plugin/a", "a"},
                      {"Tree.plugin/sub/b", "b"}});
    asUser(ann, [] {});
    describe("helper-stops-at", "staged PlaceTree");
    asUser(ann, [&] { EXPECT_EQ(install(path), kErrHelperUnavailable); });
    launcher.killHelper();
    describe("helper-stops-at", "nowhere");
    // The tree was the helper's and closed before it came beside its place: nothing there was hers to reach.
    const auto left = treeOf(machine);
    ASSERT_EQ(left.size(), 5u) << testing::PrintToString(left);
    EXPECT_TRUE(left[0].starts_with(".Tree.plugin.kivo-new-")) << left[0];
    EXPECT_EQ(ownerOf(machine + '/' + left[0]), ::geteuid());
    EXPECT_EQ(modeOf(machine + '/' + left[0]), 0700);

    asUser(ann, [&] { EXPECT_EQ(install(path), kSuccess); });
    EXPECT_THAT(treeOf(machine),
                ElementsAre("Root.plugin", "Tree.plugin/", "Tree.plugin/a", "Tree.plugin/sub/", "Tree.plugin/sub/b"));
    EXPECT_EQ(ownerOf(machine + "/Tree.plugin/sub/b"), ::geteuid());
    // Rows of the ended install may name what she took away herself, which is nowhere any more.
    const auto placed = placedFor(ann);
    EXPECT_THAT(placed, testing::IsSupersetOf({machine + "/Tree.plugin", machine + "/Tree.plugin/a",
                                               machine + "/Tree.plugin/sub", machine + "/Tree.plugin/sub/b"}));
    for (const auto& row : placed)
        EXPECT_TRUE(row.find(".kivo-new-") == std::string::npos || !exists(row)) << row;
    expectGuardedUnchanged();
}

// Where she takes her tree's old name while the helper holds it, a tree that the helper does not take still goes back
// to her folder, under another name: her own items never stay in the helper's place, where she could write into them.
TEST_F(HelperForAnAccountTest, GivesHerTreeBackToHerFolderEvenWhereSheTookItsName) {
    namespace fs = std::filesystem;
    const auto unpacked = makeFolder(ann.home + "/unpacked");
    const auto source = unpacked + "/tree";
    const auto stagePath = at("/Library/Application Support/Tree");
    // Enough files that the helper takes before the one that is held open, so that her process is quick enough.
    constexpr int kFiles = 2000;
    std::string files;
    for (int index = 0; index < kFiles; ++index)
        files += "\"f" + std::to_string(index) + "\",";
    const auto tree = R"({"folders":["sub"],"files":[)" + files + R"("sub/b"],"mode":420})";
    makeFolder(source + "/sub");
    for (int index = 0; index < kFiles; ++index)
        writeFile(source + "/f" + std::to_string(index), "f");
    writeFile(source + "/sub/b", "b");
    for (const auto& item : fs::recursive_directory_iterator(unpacked))
        ASSERT_EQ(::lchown(item.path().c_str(), ann.uid, ann.gid), 0);
    ASSERT_EQ(::chown(unpacked.c_str(), ann.uid, ann.gid), 0);
    const int writer = ::open((source + "/sub/b").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, unpacked.c_str(), IN_MOVED_FROM), 0);
    // A process of its own: a thread beside the fork of her process could hold a lock that the fork's copy then waits
    // for forever.
    support::ChildProcess takesTheName([&] {
        std::array<char, 4096> events{};
        if (::read(watch, events.data(), events.size()) > 0 && ::mkdir(source.c_str(), 0755) == 0)
            ::chown(source.c_str(), ann.uid, ann.gid);
    });
    inProcessOf(ann, [&] {
        EXPECT_LT(sent({kPlaceTree,
                        {{kSourcePath, source},
                         {kDestinationPath, at("/Library/Application Support/Elsewhere")},
                         {kStageName, "Tree"},
                         {kJson, tree},
                         {kExtensionName, "Tree"}}}),
                  0);
    });
    takesTheName.wait();
    ::close(watch);
    ::close(writer);
    EXPECT_FALSE(fs::exists(stagePath));
    EXPECT_THAT(placedFor(ann), IsEmpty());
    std::vector<std::string> backs;
    for (const auto& entry : fs::directory_iterator(unpacked)) {
        if (entry.path() != source)
            backs.push_back(entry.path());
    }
    ASSERT_EQ(backs.size(), 1U);
    for (const auto& item : fs::recursive_directory_iterator(backs[0]))
        EXPECT_EQ(ownerOf(item.path()), ann.uid) << item.path();
    EXPECT_EQ(contentOf(backs[0] + "/sub/b"), "b");
}

// A folder that the helper made for her, where her tree would go, keeps its row when the tree is refused, so that her
// removal may still take it away.
TEST_F(HelperForAnAccountTest, KeepsHerRowsOfAFolderThatStandsWhereHerTreeWouldGo) {
    const auto unpacked = makeFolder(ann.home + "/unpacked");
    const auto source = unpacked + "/tree";
    const auto destination = at("/Library/Application Support/Tree");
    makeFolder(source + "/sub");
    writeFile(source + "/a", "a");
    for (const auto& item : {unpacked, source, source + "/a", source + "/sub"})
        ASSERT_EQ(::chown(item.c_str(), ann.uid, ann.gid), 0);
    inProcessOf(ann, [&] {
        EXPECT_EQ(sent({kCreateDirectory, {{kSourcePath, destination}, {kRecurse, true}}}), 0);
        EXPECT_LT(sent({kPlaceTree,
                        {{kSourcePath, source},
                         {kDestinationPath, destination},
                         {kStageName, ".Tree.kivo-new-1-1"},
                         {kJson, R"({"folders":["sub"],"files":["a"],"mode":420})"},
                         {kExtensionName, "Tree"}}}),
                  0);
    });
    EXPECT_THAT(placedFor(ann), ElementsAre(destination));
    EXPECT_EQ(ownerOf(source + "/a"), ann.uid);
    EXPECT_EQ(contentOf(source + "/a"), "a");
}

// An install of hers that fails after its files are placed, or that is refused, leaves every record as it was and
// sends the helper no write of any.
TEST_F(HelperForAnAccountTest, HerFailedOrRefusedInstallWritesNoRecord) {
    const auto wire = at("/tmp/wire.log");
    describe("helper-wire-log", "/tmp/wire.log");
    const auto panel = [](const std::string& file, const std::string& id, const std::string& name) {
        return package(file, {{"FXRS/manifest.xml", "<ExtensionManifest Version='4.0' ExtensionBundleId='" + id +
                                                        "' ExtensionBundleName='" + name +
                                                        "' ExtensionBundleVersion='1.0'><ExecutionEnvironment>"
                                                        "<HostList><Host Name='PNTR' Version='1'/></HostList>"
                                                        "</ExecutionEnvironment></ExtensionManifest>"},
                              {"payload", "1.0"}});
    };
    const std::pair<std::string, KivoStatus> refused[] = {
        {panel("dots.tarn", "my.panel", ".."), kErrInvalidDestination},
        {panel("spaced.tarn", "my.panel", ".. "), kErrInvalidDestination},
        {panel("slash.tarn", "my.panel", "a/b"), kErrInvalidDestination},
        {panel("up.tarn", "../x", "x"), kErrInvalidBundleId},
        {hylo(".."), kErrInvalidManifest},
        {hylo(" "), kErrInvalidManifest},
        {hylo("../x"), kErrInvalidManifest},
    };
    // Through the product's own helper, whose calls name no extension.
    serve(HelperCalls::Products);
    const auto first = mixed("First", "1.0", {"First.plugin"});
    const auto other = mixed("Other");
    asUser(ann, [&] { ASSERT_EQ(install(other), kSuccess); });
    const std::vector<std::string> databases{systemDB, userDB(ann), helperRecord};
    const auto before = everyRow(databases);
    query(userDB(ann), "CREATE TRIGGER refuse BEFORE INSERT ON Tb_ExtFileInfo BEGIN SELECT RAISE(FAIL,'no'); END");
    writeFile(wire, "");
    asUser(ann, [&] { EXPECT_EQ(install(first), kErrSavePavoFileInfoFailed); });
    query(userDB(ann), "DROP TRIGGER refuse");
    asUser(ann, [&] {
        for (const auto& [path, status] : refused)
            EXPECT_EQ(install(path), status) << path;
    });
    EXPECT_EQ(everyRow(databases), before);
    EXPECT_FALSE(exists(machine + "/First.plugin"));
    EXPECT_THAT(contentOf(wire), Not(HasSubstr("WriteToDB")));
}

// Her first install that fails after it shares bob's machine file leaves her no row of it: bob's removal takes it away.
TEST_F(HelperForAnAccountTest, HerFailedFirstInstallLeavesNoRowOfTheFileThatSheSharedWithBob) {
    const auto path = mixed("Shared");
    const auto shared = machine + "/Mixed.plugin";
    asUser(bob, [&] { ASSERT_EQ(install(path), kSuccess); });
    asUser(ann, [] {});
    query(userDB(ann), "CREATE TRIGGER refuse BEFORE INSERT ON Tb_ExtFileInfo BEGIN SELECT RAISE(FAIL,'no'); END");
    asUser(ann, [&] { EXPECT_EQ(install(path), kErrSavePavoFileInfoFailed); });
    query(userDB(ann), "DROP TRIGGER refuse");
    EXPECT_EQ(contentOf(shared), "Shared's Mixed.plugin 1.0");
    EXPECT_THAT(placedFor(ann), IsEmpty());
    asUser(bob, [&] { EXPECT_EQ(remove(handleOf("Shared")), kSuccess); });
    EXPECT_FALSE(exists(shared));
    EXPECT_THAT(query(helperRecord, "SELECT * FROM Tb_HelperPlacedPath"), IsEmpty());
    expectGuardedUnchanged();
}

// A helper that is ended at any moment of her install into a machine folder leaves nothing that her repeat does not
// finish or her removal does not take away.
TEST_F(HelperForAnAccountTest, AHelperEndedAtAnyMomentOfHerInstallIsFinishedByHerRepeat) {
    constexpr int kFiles = 300;
    ZipEntries inFolder;
    ZipEntries loose;
    for (int index = 0; index < kFiles; ++index) {
        const auto name = "f" + std::to_string(index);
        inFolder.push_back({"Many.plugin/" + name, name});
        loose.push_back({"payload/" + name, name});
    }
    const auto descriptor = [](const std::string& name, const std::string& file) {
        return ZipEntry{"package.pavo", "<velmor-extension id='" + name + "' name='" + name +
                                            "' version='1.0'><products><product name='Painter' version='25'/>"
                                            "</products><files>" +
                                            file + "</files></velmor-extension>"};
    };
    inFolder.push_back(descriptor("Many", "<file source='Many.plugin' destination='$quimbaplug-ins'/>"));
    loose.push_back(descriptor("Loose", "<file source='payload/' destination='$quimbaplug-ins/Loose'/>"));
    const std::pair<std::string, std::string> packages[] = {{package("many.tarn", inFolder), "Many.plugin"},
                                                            {package("loose.tarn", loose), "Loose"}};
    const auto expected = [&](const std::string& folder) {
        std::vector<std::string> tree{"Root.plugin", folder + '/'};
        for (int index = 0; index < kFiles; ++index)
            tree.push_back(folder + "/f" + std::to_string(index));
        std::sort(tree.begin(), tree.end());
        return tree;
    };
    // The helper's first request, which it logs, comes once the library has it running.
    const auto wire = at("/tmp/wire.log");
    describe("helper-wire-log", "/tmp/wire.log");
    const auto awaitFirstRequest = [&] {
        writeFile(wire, "");
        return [&] {
            for (int wait = 0; wait < 50000 && contentOf(wire).empty(); ++wait)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        };
    };
    asUser(ann, [] {});
    // The moments spread over the helper's whole work as this machine does it, however slow, and a little past it.
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> spans;
    const auto started = at("/tmp/first-request");
    for (const auto& package : packages) {
        const auto& path = package.first;
        const auto& folder = package.second;
        {
            ChildProcess watcher([&, wait = awaitFirstRequest()] {
                wait();
                writeFile(started, std::to_string(Clock::now().time_since_epoch().count()));
            });
            asUser(ann, [&] { ASSERT_EQ(install(path), kSuccess); });
            spans.push_back(Clock::now().time_since_epoch());
        }
        spans.back() -= Clock::duration(std::stoll(contentOf(started)));
        asUser(ann, [&] { ASSERT_EQ(remove(handleOf(folder == "Loose" ? "Loose" : "Many")), kSuccess); });
    }
    for (int moment = 0; moment < 32; ++moment) {
        const auto& path = packages[moment % 2].first;
        const auto& folder = packages[moment % 2].second;
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(spans[moment % 2] * moment / 30);
        SCOPED_TRACE(folder + " ended " + std::to_string(delay.count()) + " us into the helper's work");
        {
            ChildProcess killer([&, wait = awaitFirstRequest()] {
                wait();
                std::this_thread::sleep_for(delay);
                launcher.killHelper();
            });
            asUser(ann, [&] { install(path); });
        }
        asUser(ann, [&] { EXPECT_EQ(install(path), kSuccess); });
        EXPECT_EQ(treeOf(machine), expected(folder));
        asUser(ann, [&] { EXPECT_EQ(remove(handleOf(folder == "Loose" ? "Loose" : "Many")), kSuccess); });
        EXPECT_THAT(treeOf(machine), ElementsAre("Root.plugin"));
        if (HasFailure())
            break;
    }
    expectGuardedUnchanged();
}

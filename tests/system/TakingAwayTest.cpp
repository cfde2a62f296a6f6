#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "system/PackageTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;
namespace fs = std::filesystem;

// A process of an account that exchanges two names in a folder that it may write, again and again, until it ends.
class Exchanger {
public:
    Exchanger(const platform::Account& account, const std::string& one, const std::string& other) {
        std::fflush(nullptr);
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0)
            std::_Exit(EXIT_FAILURE);
        while (true)
            ::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    }
    Exchanger(const Exchanger&) = delete;
    Exchanger& operator=(const Exchanger&) = delete;
    ~Exchanger() { stop(); }

    void stop() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(std::exchange(m_pid, 0), nullptr, 0);
    }

private:
    pid_t m_pid = 0;
};

// What the removal and the disable take away, and what they leave, where another account may rename or add entries.
class TakingAwayTest : public PackageTest {
protected:
    static std::string pavo(const std::string& name, const std::string& files) {
        return "<velmor-extension id='" + name + "' name='" + name +
               "' version='1.0'><products><product name='Painter' version='25'/></products><files>" + files +
               "</files></velmor-extension>";
    }

    // A whole plug-in folder `pkg` for `destination`, with enough in it that emptying it takes a while.
    static std::string wholePlugIn(const std::string& destination) {
        ZipEntries entries{{"package.pavo", pavo("Whole", "<file source='pkg' destination='" + destination +
                                                              "' file-type='plugin'/>")}};
        for (int index = 0; index < 40; ++index)
            entries.push_back(
                {"pkg/" + std::string(index % 2 ? "inner/" : "") + "f" + std::to_string(index), "root's"});
        return package("Whole.tarn", entries);
    }

    // Single files straight in the shared folder and in a folder below it.
    static std::string singleFiles() {
        return package("Singles.tarn",
                       {{"package.pavo", pavo("Singles", "<file source='files/' destination='$usersharedfolder'/>")},
                        {"files/one.txt", "the extension's"},
                        {"files/Kit/y.txt", "the extension's"}});
    }

    // Bob's tree, with a file and a folder of his inside; made by root in a folder that bob may not write.
    std::string makeBobsTree(const std::string& path) const {
        writeFile(path + "/bob.txt", "his", 0600);
        writeFile(path + "/inner/deeper.txt", "his too");
        for (const auto& item : {path, path + "/bob.txt", path + "/inner", path + "/inner/deeper.txt"})
            EXPECT_EQ(::lchown(item.c_str(), bob.uid, bob.gid), 0);
        return path;
    }

    // Her file, made by her.
    void annWrites(const std::string& path) const {
        inProcessOf(ann, [&] { writeFile(path, "hers", 0600); });
    }

    KivoStatus act(bool isRemoval, const char* name) {
        auto found = kEmptyHandle;
        if (const auto status = KivoGetExtensionHandleByName(name, &found); status < 0)
            return status;
        return isRemoval ? remove(found) : disable(found);
    }

    static ExtensionState stateNamed(const char* name) {
        auto found = kEmptyHandle;
        return KivoGetExtensionHandleByName(name, &found) == kSuccess ? stateOf(found) : ExtensionState::NotInstalled;
    }

    const std::string shared = at("/Users/Shared");
};

// While another account exchanges the names of the extension's whole plug-in folder and her neighbour's tree as fast
// as she can, the removal and the disable take away the extension's folder and never his: his tree stays as it was,
// the call answers 0 or its own failure with a path, and afterwards the records and the disk agree. In a group's
// folder without the sticky bit (root's extension, ann racing), in an account's own folder that everyone may write
// (ann's extension, bob racing), and in the shared folder under the sticky bit, where the exchange is refused.
TEST_F(TakingAwayTest, AnExchangeOfNamesNeverHandsTheRemovalOrTheDisableAnotherTree) {
    SKIP_UNLESS_ROOT();
    const auto kits = ann.home + "/Library/Application Support/Corvane/Painter 25/Kits";
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string folder;
        std::string destination;
        const platform::Account& owner;
        const platform::Account& racer;
    } cases[] = {
        {"a group's folder",
         [&] {
             ASSERT_EQ(::chown(shared.c_str(), 0, ann.gid), 0);
             ASSERT_EQ(::chmod(shared.c_str(), 0775), 0);
         },
         shared, "$usersharedfolder", superuser, ann},
        {"her own folder that everyone may write",
         [&] { inProcessOf(ann, [&] { ASSERT_EQ(::chmod(makeFolder(kits, 0777).c_str(), 0777), 0); }); }, kits,
         "$painter_user/Kits", ann, bob},
        {"the shared folder under the sticky bit", [&] { ASSERT_EQ(::chmod(shared.c_str(), 01777), 0); }, shared,
         "$usersharedfolder", superuser, ann},
    };
    for (const auto& each : cases) {
        for (const bool isRemoval : {true, false}) {
            for (int run = 0; run < 3; ++run) {
                SCOPED_TRACE(std::string(each.name) + (isRemoval ? ", removal " : ", disable ") + std::to_string(run));
                each.prepare();
                const auto as = [&](const Body& body) {
                    each.owner.uid == 0 ? asRoot(body) : asUser(each.owner, body);
                };
                const auto path = wholePlugIn(each.destination);
                as([&] { ASSERT_EQ(install(path), kSuccess); });
                const auto pkg = each.folder + "/pkg";
                const auto bobKit = makeBobsTree(each.folder + "/BobKit");
                const auto bobs = factsOfTree(bobKit);
                {
                    Exchanger racer(each.racer, pkg, bobKit);
                    as([&] {
                        const auto status = act(isRemoval, "Whole");
                        const char* named = KivoGetReturnData("msgfilepathsource");
                        EXPECT_TRUE(status == kSuccess || (status < 0 && named && *named)) << status;
                    });
                }
                // His tree lies under one of the two names; it goes back under his own.
                if (exists(pkg) && ownerOf(pkg) == bob.uid) {
                    ASSERT_EQ(::renameat2(AT_FDCWD, pkg.c_str(), AT_FDCWD, bobKit.c_str(),
                                          exists(bobKit) ? RENAME_EXCHANGE : RENAME_NOREPLACE),
                              0);
                }
                EXPECT_EQ(factsOfTree(bobKit), bobs);
                as([&] {
                    const auto state = stateNamed("Whole");
                    const bool isDone = state == (isRemoval ? ExtensionState::NotInstalled : ExtensionState::Disabled);
                    EXPECT_EQ(exists(pkg), !isDone) << static_cast<int>(state);
                    if (!isDone) {
                        EXPECT_EQ(ownerOf(pkg), each.owner.uid);
                    }
                    if (state != ExtensionState::NotInstalled) {
                        EXPECT_GE(act(true, "Whole"), kSuccess);
                    }
                });
                EXPECT_THAT(treeOf(each.folder), testing::Each(testing::Not(testing::StartsWith("pkg"))));
                EXPECT_EQ(factsOfTree(bobKit), bobs);
                fs::remove_all(bobKit);
            }
        }
    }
    ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
}

// What another account put at a recorded path, or in the extension's folder that was opened to everyone, is not the
// extension's: the removal and the disable leave it as it is and answer that they skipped it, with its path. The
// extension's own items go, and the records follow.
TEST_F(TakingAwayTest, AnotherAccountsFileAtOrInTheExtensionsPlaceStays) {
    SKIP_UNLESS_ROOT();
    const auto one = shared + "/one.txt";
    const auto kitFile = shared + "/Kit/y.txt";
    const auto inOpen = shared + "/pkg/ann.txt";
    const auto openUp = [&] {
        ASSERT_EQ(::chmod((shared + "/pkg").c_str(), 0777), 0);
        annWrites(inOpen);
    };
    const struct {
        const char* name;
        bool isRemoval;
        mode_t sharedMode;
        std::function<std::string()> package;
        std::function<void()> beforeAct;
        std::vector<std::string> hers;
    } cases[] = {
        {"her files at the recorded single paths, removal",
         true,
         01777,
         singleFiles,
         [&] {
             asRoot([&] { ASSERT_EQ(act(false, "Singles"), kSuccess); });
             annWrites(one);
             annWrites(kitFile);
         },
         {one, kitFile}},
        {"her file at a recorded single path, disable",
         false,
         0775,
         singleFiles,
         [&] {
             fs::remove(one);
             annWrites(one);
         },
         {one}},
        {"her file in the extension's open folder, removal",
         true,
         01777,
         [] { return wholePlugIn("$usersharedfolder"); },
         openUp,
         {inOpen}},
        {"her file in the extension's open folder, disable",
         false,
         01777,
         [] { return wholePlugIn("$usersharedfolder"); },
         openUp,
         {inOpen}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        ASSERT_EQ(::chown(shared.c_str(), 0, ann.gid), 0);
        ASSERT_EQ(::chmod(shared.c_str(), each.sharedMode), 0);
        const auto path = each.package();
        const auto name = path.ends_with("Whole.tarn") ? "Whole" : "Singles";
        asRoot([&] { ASSERT_EQ(install(path), kSuccess); });
        each.beforeAct();
        asRoot([&] {
            EXPECT_EQ(act(each.isRemoval, name), kErrStoredPathsSkipped);
            // Hers, or her folder that holds it.
            const std::string named =
                KivoGetReturnData("msgfilepathsource") ? KivoGetReturnData("msgfilepathsource") : "";
            EXPECT_TRUE(std::ranges::any_of(each.hers, [&](const std::string& hers) {
                return !named.empty() && (hers == named || hers.starts_with(named + '/'));
            })) << named;
            EXPECT_EQ(stateNamed(name), each.isRemoval ? ExtensionState::NotInstalled : ExtensionState::Disabled);
        });
        for (const auto& hers : each.hers) {
            if (!exists(hers)) {
                ADD_FAILURE() << hers << " is gone";
                continue;
            }
            EXPECT_EQ(contentOf(hers), "hers") << hers;
            EXPECT_EQ(ownerOf(hers), ann.uid) << hers;
            EXPECT_EQ(modeOf(hers), 0600U) << hers;
        }
        // Nothing of the extension's own is left but the folders that hold hers.
        for (const auto& entry : treeOf(shared)) {
            const auto item = shared + "/" + entry;
            EXPECT_TRUE(ownerOf(item) != 0 || entry.ends_with('/') || entry.ends_with(".tarn")) << entry;
        }
        asRoot([&] {
            if (stateNamed(name) != ExtensionState::NotInstalled)
                act(true, name);
        });
        for (const auto& item : {"one.txt", "Kit", "pkg"})
            fs::remove_all(shared + "/" + item);
    }
    ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
}

}  // namespace
}  // namespace CORVANE_KIVO

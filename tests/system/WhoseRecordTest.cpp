// Whose record it is comes from the records, never from where its files lie: an account's calls change only her own,
// and on root's records (his own, and his for all users) each of her calls is refused before it changes anything, or
// answers 0 where it would change nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "support/OutsideFolder.h"
#include "system/PackageTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using testing::IsEmpty;

class WhoseRecordTest : public PackageTest, public testing::WithParamInterface<HelperCalls> {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, for records of root's and of two accounts";
        serve(GetParam());
        asRoot([] {});
    }

    static std::string corvaneOf(const platform::Account& account) {
        return account.home + "/Library/Application Support/Corvane";
    }

    static void makeCorvaneFolderOf(const platform::Account& account) {
        const platform::ScopedAccount asOwner(account);
        makeFolder(corvaneOf(account));
    }

    KivoStatus installForAll(const std::string& path) {
        char code[kSubErrorCodeSize] = "";
        std::string text(kLongTextSize, '\0');
        return KivoInstallExtensionForAll(path.c_str(), nullptr, &handle, code, text.data(), "Unknown", kSession);
    }

    // A fresh lookup in each call, as a host makes it after a crash; the empty handle where there is none.
    static ExtIdDbInfo named(const char* name) {
        auto found = kEmptyHandle;
        KivoGetExtensionHandleByName(name, &found);
        return found;
    }

    // Every file below the root with its content, mode and owner, and every row of every database, but for the logs
    // and the process's own temporary files.
    std::map<std::string, std::string> machine() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : treeOf(at("/"))) {
            if (entry.find("/Log/") != std::string::npos || entry.starts_with("tmp/") || entry.starts_with("etc/") ||
                entry.find("/Temp/") != std::string::npos || entry.find("/DB/") != std::string::npos ||
                entry.ends_with(".tarn"))
                continue;
            const auto path = at("/" + entry);
            struct stat facts {};
            ::lstat(path.c_str(), &facts);
            auto& described = found[entry];
            described = std::to_string(facts.st_mode) + ' ' + std::to_string(facts.st_uid);
            if (S_ISREG(facts.st_mode))
                described += ' ' + contentOf(path);
        }
        for (const auto& database : {systemDB, userDB(ann), userDB(bob), helperRecord}) {
            if (!exists(database))
                continue;
            for (const auto& table : query(database, "SELECT name FROM sqlite_master WHERE type='table'")) {
                if (table == "Tb_AppliedBatch")  // the helper's note of the batches it has applied
                    continue;
                for (const auto& row : query(database, "SELECT * FROM " + table))
                    found[std::string(database).append(" ").append(table).append(" ").append(row)];
            }
        }
        return found;
    }

    // What differs between two views of the machine, as "+ item" and "- item".
    static std::vector<std::string> changes(const std::map<std::string, std::string>& before,
                                            const std::map<std::string, std::string>& after) {
        std::vector<std::string> found;
        for (const auto& [item, facts] : before) {
            if (const auto now = after.find(item); now == after.end() || now->second != facts)
                found.push_back(std::string("- ").append(item).append(" ").append(facts));
        }
        for (const auto& [item, facts] : after) {
            if (const auto then = before.find(item); then == before.end() || then->second != facts)
                found.push_back(std::string("+ ").append(item).append(" ").append(facts));
        }
        return found;
    }

    // What is left of the extension anywhere: files, rows and the helper's rows, but for the machine's configuration.
    std::vector<std::string> leftOf(const std::string& name) const {
        std::vector<std::string> left;
        for (const auto& [item, facts] : machine()) {
            if (item.find(name) != std::string::npos && item.find(" Tb_LumoConfig ") == std::string::npos &&
                item.find(" Tb_NonTarnFileType ") == std::string::npos)
                left.push_back(item);
        }
        return left;
    }

    // Each call of an account, made twice, on the extension `name` whose update is `update`.
    struct Call {
        const char* what;
        std::function<KivoStatus(WhoseRecordTest&, const char* name, const std::string& update)> make;
    };

    static std::vector<Call> callsOfAnAccount() {
        return {
            {"update", [](auto& test, auto, const auto& update) { return test.install(update); }},
            {"disable for one product",
             [](auto&, auto name, auto&) {
                 return disableExtensionByExtHandleAndProdId(named(name).extID, kPainterId);
             }},
            {"disable", [](auto& test, auto name, auto&) { return test.disable(named(name)); }},
            {"set state",
             [](auto&, auto name, auto&) {
                 const auto found = named(name);
                 return KivoSetExtensionState(&found, ExtensionState::Disabled);
             }},
            {"enable", [](auto& test, auto name, auto&) { return test.enable(named(name)); }},
            {"migrate", [](auto&, auto, auto&) { return KivoMigrationExtensions(); }},
            {"remove", [](auto& test, auto name, auto&) { return test.remove(named(name)); }},
        };
    }

    static constexpr int kPainterId = 14;  // as the sample configuration numbers it
};

// A record of root's: every call of ann's leaves every file and row of the machine as it was, twice over, and root's
// own removal then leaves nothing of it.
TEST_P(WhoseRecordTest, AnAccountsCallsOnRootsRecordsChangeNothing) {
    const auto brushes = tarn({});
    const auto removeNamed = [&] { asRoot([&] { EXPECT_EQ(remove(named("Brushes")), kSuccess); }); };
    const auto removeForAll = [&] {
        asRoot([&] { EXPECT_EQ(KivoRemoveExtensionForAll("Brushes", nullptr), kSuccess); });
    };
    const struct {
        const char* kind;
        std::function<void()> make;
        std::function<void()> removeAll;
        std::vector<platform::Account> callers;
    } records[] = {
        {"his own", [&] { asRoot([&] { ASSERT_EQ(install(brushes), kSuccess); }); }, removeNamed, {ann}},
        {"his for all in several homes",
         [&] {
             makeCorvaneFolderOf(ann);
             makeCorvaneFolderOf(bob);
             asRoot([&] { ASSERT_EQ(installForAll(brushes), kSuccess); });
         },
         removeForAll,
         {ann}},
        {"his for all in her home alone",
         [&] {
             makeCorvaneFolderOf(ann);
             std::filesystem::remove_all(corvaneOf(bob));
             // The install answers as its last pass, bob's, failed.
             asRoot([&] {
                 EXPECT_LT(installForAll(brushes), 0);
                 EXPECT_NE(named("Brushes").extID, kEmptyHandle.extID);
             });
             ASSERT_FALSE(exists(corvaneOf(bob) + "/Painter 25/Brushes"));
         },
         removeForAll,
         {ann}},
        {"his for all, bob's home being hers",
         [&] {
             makeCorvaneFolderOf(ann);
             makeCorvaneFolderOf(bob);
             asRoot([&] { ASSERT_EQ(installForAll(brushes), kSuccess); });
             ASSERT_EQ(::chown(bob.home.c_str(), ann.uid, ann.gid), 0);
         },
         removeForAll,
         {ann, bob}},
    };
    const auto update = tarn({.version = "2.0"});
    for (const auto& record : records) {
        SCOPED_TRACE(record.kind);
        record.make();
        for (const auto& caller : record.callers)
            asUser(caller, [] {});
        const auto before = machine();
        for (const auto& caller : record.callers) {
            for (const auto& call : callsOfAnAccount()) {
                SCOPED_TRACE(call.what + std::string(" by ") + caller.login);
                asUser(caller, [&] {
                    for (int time = 0; time < 2; ++time) {
                        const auto status = call.make(*this, "Brushes", update);
                        EXPECT_TRUE(status == kSuccess || status == kErrNotRunningAsRoot ||
                                    status == kErrReinstallNeedsRoot || status == kErrExtensionNotFound)
                            << status << " at call " << time;
                    }
                });
                EXPECT_THAT(changes(before, machine()), IsEmpty());
            }
        }
        record.removeAll();
        EXPECT_THAT(leftOf("Brushes"), IsEmpty());
        ASSERT_EQ(::chown(bob.home.c_str(), bob.uid, bob.gid), 0);
    }
}

// Her own records are hers wherever their files lie: in her home beside the machine's plug-in folder, and in the
// shared folder, also where another account's home is "/Users" and so lies above it.
TEST_P(WhoseRecordTest, HerOwnRecordsAreHersToChangeWhereverTheirFilesLie) {
    describe("account", "tom 50003 50003 /Users");
    const struct {
        const char* kind;
        std::string destination;
        std::string file;
    } records[] = {
        {"with machine places", "$quimbaplug-ins",
         at("/Library/Application Support/Corvane/Common/Plug-ins/7.0/Quimba/payload")},
        {"in the shared folder", "$usersharedfolder/SoKit", at("/Users/Shared/SoKit/payload")},
    };
    for (const auto& record : records) {
        SCOPED_TRACE(record.kind);
        const auto first = tarn({.name = "SoKit", .destination = record.destination});
        const auto update = tarn({.name = "SoKit", .version = "2.0", .destination = record.destination});
        asUser(ann, [&] {
            ASSERT_EQ(install(first), kSuccess);
            for (const auto& call : callsOfAnAccount()) {
                SCOPED_TRACE(call.what);
                const std::string what = call.what;
                // The state of a plug-in only is set so.
                const auto expected = what == "set state" ? kErrExtensionNotFound : kSuccess;
                EXPECT_EQ(call.make(*this, "SoKit", update), expected);
                if (what == "update" || what == "enable") {
                    EXPECT_EQ(contentOf(record.file), "2.0");
                }
                EXPECT_EQ(call.make(*this, "SoKit", update), what == "remove" ? kErrExtensionNotFound : expected);
            }
        });
        EXPECT_THAT(leftOf("SoKit"), IsEmpty());
    }
}

// Root's own record stays his, byte for byte, when an account installs another version of the same extension.
TEST_P(WhoseRecordTest, HerInstallOfAnotherVersionLeavesRootsOwnRecordAsItWas) {
    const auto file = superuser.home + "/Library/Application Support/Corvane/Painter 25/Brushes/payload";
    asRoot([&] { ASSERT_EQ(install(tarn({})), kSuccess); });
    const auto other = tarn({.version = "1.1"});
    asUser(ann, [] {});
    const auto before = machine();
    asUser(ann, [&] {
        EXPECT_EQ(install(other), kErrReinstallNeedsRoot);
        EXPECT_EQ(install(other), kErrReinstallNeedsRoot);
    });
    EXPECT_THAT(changes(before, machine()), IsEmpty());
    EXPECT_EQ(contentOf(file), "1.0");
    asRoot([&] { EXPECT_EQ(remove(named("Brushes")), kSuccess); });
    EXPECT_THAT(leftOf("Brushes"), IsEmpty());
}

// Root's install for all over an account's own record takes hers back whole: his removal for all then leaves nothing of
// either, and gives her host files back as they were before her install.
class ForAllTest : public WhoseRecordTest {};

TEST_P(ForAllTest, RootsRemovalForAllGivesHerHostFilesBackAfterHeTookHerRecordOver) {
    const auto hostFileOf = [](const platform::Account& account) {
        return account.home + "/Library/Application Support/Corvane/Pelloro 21/en_US/Configuration/Extensions.txt";
    };
    for (const auto& account : {ann, bob}) {
        const platform::ScopedAccount asOwner(account);
        writeFile(hostFileOf(account), "GIF,JPG:Images\n");
    }
    const auto original = contentOf(hostFileOf(ann));
    const auto withChanges = imagesTarn();
    asUser(ann, [&] { ASSERT_EQ(install(withChanges), kSuccess); });
    ASSERT_EQ(contentOf(hostFileOf(ann)), "GIF,JPG,PNG:Images\n");
    const auto package = query(userDB(ann), "SELECT FilePath FROM Tb_ExtBasicInfo").at(0);
    asRoot([&] {
        ASSERT_EQ(installForAll(withChanges), kSuccess);
        ASSERT_EQ(KivoRemoveExtensionForAll("Images", nullptr), kSuccess);
    });
    for (const auto& account : {ann, bob})
        EXPECT_EQ(contentOf(hostFileOf(account)), original) << account.login;
    EXPECT_FALSE(exists(package)) << "her kept package";
    EXPECT_THAT(leftOf("Images"), IsEmpty());
}

// A pass that fails names the item that it failed on: here bob's trust file, which he made a link, and not the folder
// of the file that was to be trusted.
TEST_P(ForAllTest, AFailedPassNamesTheItemThatItFailedOn) {
    makeCorvaneFolderOf(ann);
    makeCorvaneFolderOf(bob);
    const OutsideFolder outside;
    const auto trustFile =
        bob.home + "/Library/Preferences/Velmor/Vantor Player/#Security/VantorPlayerTrust/CorvaneTesmar.cfg";
    inProcessOf(bob, [&] {
        makeFolder(std::filesystem::path(trustFile).parent_path());
        makeLink(trustFile, outside.file);
    });
    const auto trusted = package(
        "Trusted.tarn",
        {{"package.pavo", "<velmor-extension id='Brushes' name='Brushes' version='1.0'><products><product "
                          "name='Painter' version='25'/></products><files><file source='page.html' "
                          "destination='$painter_user/Brushes' addToTrustFile='true'/></files></velmor-extension>"},
         {"page.html", "<html/>"}});
    asRoot([&] {
        EXPECT_LT(installForAll(trusted), 0) << "bob's pass is the last";
        const auto* named = KivoGetReturnData("msgfilepathsource");
        EXPECT_EQ(named ? std::string(named) : "", trustFile);
    });
    EXPECT_EQ(outside.state(), outside.made);
}

// Her own record with machine places is his after his install for all, and his removal leaves nothing of either, the
// folders that her install made in the machine's places and the helper's rows of what it placed for her included.
TEST_P(ForAllTest, RootsRemovalForAllLeavesNothingOfHerRecordWithMachinePlaces) {
    makeCorvaneFolderOf(ann);
    makeCorvaneFolderOf(bob);
    const auto mixed = package(
        "Mixed.tarn", {{"package.pavo",
                        "<velmor-extension id='Mixed' name='Mixed' version='1.0'><products><product name='Painter' "
                        "version='25'/></products><files><file source='payload' destination='$painter_user/Mixed'/>"
                        "<file source='Mixed.plugin' destination='$quimbaplug-ins/Mixed'/></files></velmor-extension>"},
                       {"payload", "1.0"},
                       {"Mixed.plugin", "machine"}});
    asUser(ann, [&] { ASSERT_EQ(install(mixed), kSuccess); });
    asRoot([&] {
        ASSERT_EQ(installForAll(mixed), kSuccess);
        ASSERT_EQ(KivoRemoveExtensionForAll("Mixed", nullptr), kSuccess);
    });
    EXPECT_THAT(leftOf("Mixed"), IsEmpty());
    EXPECT_THAT(query(helperRecord, "SELECT FilePath FROM Tb_HelperPlacedPath"), IsEmpty());
    EXPECT_FALSE(exists(at("/Library/Application Support/Corvane/Common/Plug-ins/7.0/Quimba/Mixed")));
}

// Root's pass for an account makes nothing in the machine's folders, also where her home holds them.
TEST_P(ForAllTest, NoAccountsCopyGoesIntoTheMachinesFolders) {
    describe("account", "sam 50004 50004 /");
    describe("account", "Shared 50005 50005 /Users/Shared");
    makeCorvaneFolderOf(ann);
    makeCorvaneFolderOf(bob);
    const auto machineCorvane = at("/Library/Application Support/Corvane");
    asRoot([&] {
        ASSERT_EQ(installForAll(tarn({})), kSuccess);
        EXPECT_FALSE(exists(machineCorvane + "/Painter 25/Brushes"));
        EXPECT_EQ(contentOf(corvaneOf(ann) + "/Painter 25/Brushes/payload"), "1.0");
        EXPECT_EQ(KivoRemoveExtensionForAll("Brushes", nullptr), kSuccess);
    });
    EXPECT_THAT(leftOf("Brushes"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(, ForAllTest, testing::Values(HelperCalls::Ours), nameOfCalls);

// Root's records are his through an ordinary host too.
TEST_P(WhoseRecordTest, RootChangesHisRecordsThroughAnyHost) {
    asRoot([&] { ASSERT_EQ(install(tarn({})), kSuccess); });
    asUser(superuser, [&] {
        EXPECT_EQ(disable(named("Brushes")), kSuccess);
        EXPECT_EQ(stateOf(named("Brushes")), ExtensionState::Disabled);
        EXPECT_EQ(remove(named("Brushes")), kSuccess);
    });
    EXPECT_THAT(leftOf("Brushes"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(, WhoseRecordTest, testing::Values(HelperCalls::Ours, HelperCalls::Products), nameOfCalls);

}  // namespace

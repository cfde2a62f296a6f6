// The roads of an ordinary account that go through the product's own helper, which serves only the calls that every
// helper serves, each with exactly its parameters and a hash over them.
#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include <Poco/DigestEngine.h>
#include <Poco/SHA2Engine.h>
#include <rapidjson/document.h>

#include "KivoSettings.h"
#include "privileged/HelperProtocol.h"
#include "privileged/HelperService.h"
#include "system/PackageTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace CORVANE_KIVO::helper_protocol;
using namespace support;
using testing::HasSubstr;
using testing::Not;

class HelperRoadsTest : public PackageTest {
protected:
    HelperRoadsTest() { serve(HelperCalls::Products); }

    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, for machine folders that ann may not write herself";
        asRoot([] {});
    }

    // A package of ann's with a file in her own folder beside one in the machine's, which `more` may mark.
    static std::string mixed(const std::string& version, const std::string& machineFile = "Mixed.plugin",
                             const std::string& destination = "$quimbaplug-ins", const std::string& more = "") {
        const auto descriptor = "<velmor-extension id='Mixed' name='Mixed' version='" + version +
                                "'><products><product name='Painter' version='25'/></products><files><file "
                                "source='payload' destination='$painter_user/Mixed'/><file source='" +
                                machineFile + "' destination='" + destination + "' " + more +
                                "/></files></velmor-extension>";
        return package("mixed" + version + ".tarn",
                       {{"package.pavo", descriptor}, {machineFile, "machine " + version}, {"payload", version}});
    }

    static ExtIdDbInfo handleOf(const char* name) {
        ExtIdDbInfo found = kEmptyHandle;
        EXPECT_EQ(KivoGetExtensionHandleByName(name, &found), kSuccess);
        return found;
    }
};

// Each call that every helper serves, with its parameters in the order in which the client walks its map, which is
// the order of their digest.
const std::map<std::string, std::vector<std::string>> kParameters{
    {"TestConnection", {"TestConnection"}},
    {"QuitServer", {}},
    {"CopyFile", {"srcPath", "destPath"}},
    {"renameFile", {"srcPath", "destPath"}},
    {"DeleteFile", {"forceDelete", "srcPath"}},
    {"CreateDirectory", {"srcPath", "recurse"}},
    {"Exist", {"srcPath"}},
    {"IsFile", {"srcPath"}},
    {"IsDirectory", {"srcPath"}},
    {"IsLink", {"srcPath"}},
    {"addExecPermission", {"srcPath"}},
    {"grantFullAccessToAll", {"srcPath"}},
    {"directoryIsEmpty", {"srcPath"}},
    {"ChangeOwner", {"srcPath"}},
    {"WriteToDB", {"json"}},
};

// The salted digest of the call name and the first three bytes of each key and value.
std::string digestOf(const std::string& call, const std::vector<std::pair<std::string, std::string>>& parameters) {
    auto text = call;
    for (const auto& [key, value] : parameters)
        text += key.substr(0, 3) + value.substr(0, 3);
    Poco::SHA2Engine engine(Poco::SHA2Engine::SHA_256);
    engine.update(text + std::string(settings::kRequestSalt, sizeof settings::kRequestSalt - 1));
    return Poco::DigestEngine::digestToHex(engine.digest());
}

TEST_F(HelperRoadsTest, EachCallGoesOutWithExactlyItsParametersAndItsHash) {
    const auto wire = at("/tmp/wire.log");
    describe("helper-wire-log", "/tmp/wire.log");
    const auto machineFile = at("/Library/Application Support/Corvane/Common/Plug-ins/7.0/Quimba/Mixed.plugin");
    const auto first = mixed("1.0");
    const auto second = mixed("2.0");
    // Her switch of root's plug-in for all users is written to the machine's records.
    const auto plugin = hylo();
    asRoot([&] { ASSERT_EQ(install(plugin), kSuccess); });
    asUser(ann, [&] {
        auto found = handleOf("sketch");
        EXPECT_EQ(KivoSetExtensionState(&found, ExtensionState::Disabled), kSuccess);
        ASSERT_EQ(install(first), kSuccess);
        EXPECT_EQ(install(second), kSuccess);
        EXPECT_EQ(contentOf(machineFile), "machine 2.0");
        EXPECT_EQ(disable(handleOf("Mixed")), kSuccess);
        EXPECT_FALSE(exists(machineFile));
        EXPECT_EQ(enable(handleOf("Mixed")), kSuccess);
        EXPECT_EQ(contentOf(machineFile), "machine 2.0");
        EXPECT_EQ(remove(handleOf("Mixed")), kSuccess);
        EXPECT_FALSE(exists(machineFile));
    });

    std::istringstream lines(contentOf(wire));
    std::map<std::string, int> calls;
    for (std::string line; std::getline(lines, line);) {
        rapidjson::Document request;
        ASSERT_FALSE(request.Parse(line.c_str()).HasParseError()) << line;
        const std::string call = request["call"].GetString();
        SCOPED_TRACE(line);
        const auto specified = kParameters.find(call);
        ASSERT_NE(specified, kParameters.end()) << "a call of our own";
        std::vector<std::string> keys;
        std::vector<std::pair<std::string, std::string>> parameters;
        for (const auto& parameter : request["parameters"].GetArray()) {
            keys.emplace_back(parameter[0].GetString());
            parameters.emplace_back(parameter[0].GetString(), parameter[1].GetString());
        }
        EXPECT_EQ(keys, specified->second);
        EXPECT_EQ(request["hash"].GetString(), digestOf(call, parameters));
        ++calls[call];
    }
    for (const auto* call : {"CopyFile", "CreateDirectory", "DeleteFile", "WriteToDB"})
        EXPECT_GT(calls[call], 0) << call;
}

// A marked file outside her home is trusted for all users, in the one trust file that all accounts share.
TEST_F(HelperRoadsTest, AMarkedFileOutsideHerHomeReachesTheTrustFileOfAllUsers) {
    const auto trustFile = at("/Library/Application Support/Velmor/VantorPlayerTrust/CorvaneTesmar.cfg");
    const auto page = at("/Applications/Painter 25/Web/page.htm");
    const auto bobsLine = at("/Applications/Painter 25/Web/bobs.htm");
    const auto marked = mixed("1.0", "page.htm", "$painter/Web", "addToTrustFile='true'");
    asUser(ann, [&] {
        ASSERT_EQ(install(marked), kSuccess);
        EXPECT_EQ(contentOf(page), "machine 1.0");
        EXPECT_EQ(contentOf(trustFile), "\xEF\xBB\xBF" + page + '\n');
    });
    // Root writes it anew with a line of another account's, which stays when she writes it over.
    std::filesystem::remove(trustFile);
    writeFile(trustFile, "\xEF\xBB\xBF" + bobsLine + '\n' + page + '\n', 0644);
    asUser(ann, [&] {
        EXPECT_EQ(disable(handleOf("Mixed")), kSuccess);
        EXPECT_EQ(contentOf(trustFile), "\xEF\xBB\xBF" + bobsLine + '\n');
        EXPECT_EQ(enable(handleOf("Mixed")), kSuccess);
        EXPECT_EQ(contentOf(trustFile), "\xEF\xBB\xBF" + bobsLine + '\n' + page + '\n');
        EXPECT_EQ(remove(handleOf("Mixed")), kSuccess);
    });
    EXPECT_EQ(contentOf(trustFile), "\xEF\xBB\xBF" + bobsLine + '\n');
    EXPECT_FALSE(exists(page));
}

// Root's plug-in for all users, which she switches for herself: the host's list on the machine, which root wrote,
// says so.
TEST_F(HelperRoadsTest, HerSwitchOfAMachinePluginRewritesTheMachinesListThatRootWrote) {
    const auto list = at("/Library/Application Support/Corvane/HYLO/PluginsInfo/v1/PT.json");
    const auto plugin = hylo();
    asRoot([&] { ASSERT_EQ(install(plugin), kSuccess); });
    ASSERT_TRUE(exists(list));
    EXPECT_THAT(contentOf(list), Not(HasSubstr("\"disabled\"")));
    asUser(ann, [&] {
        auto found = handleOf("sketch");
        EXPECT_EQ(KivoSetExtensionState(&found, ExtensionState::Disabled), kSuccess);
        EXPECT_THAT(contentOf(list), HasSubstr("\"disabled\""));
        EXPECT_EQ(KivoSetExtensionState(&found, ExtensionState::Enabled), kSuccess);
        EXPECT_THAT(contentOf(list), Not(HasSubstr("\"disabled\"")));
    });
}

// What lets her write over a shared list lets her put there only a plain file of hers, and over nothing else of root's.
TEST_F(HelperRoadsTest, SheWritesOverASharedListOnlyWithAPlainFile) {
    const auto trustFile = at("/Library/Application Support/Velmor/VantorPlayerTrust/CorvaneTesmar.cfg");
    const auto rootsFile = at("/Library/Application Support/Velmor/VantorPlayerTrust/Other.cfg");
    writeFile(trustFile, "root's", 0644);
    writeFile(rootsFile, "root's", 0644);
    const auto own = makeFolder(ann.home + "/own", 0755);
    writeFile(own + "/list", "hers", 0644);
    makeFolder(own + "/folder");
    std::filesystem::create_symlink(at("/etc/kivo/machine.conf"), own + "/link");
    for (const auto& item : {own, own + "/list", own + "/folder"})
        ASSERT_EQ(::chown(item.c_str(), ann.uid, ann.gid), 0);
    ASSERT_EQ(::lchown((own + "/link").c_str(), ann.uid, ann.gid), 0);
    const auto copy = [](const std::string& from, const std::string& to) {
        EXPECT_EQ(HelperLauncher::launch("", {}), kSuccess);
        const HelperRequest request{kCopyFile, {{kSourcePath, from}, {kDestinationPath, to}}};
        return CHelperService().execute(request, std::chrono::seconds(120)).answer.value_or(0);
    };
    inProcessOf(ann, [&] {
        EXPECT_LT(copy(own + "/list", rootsFile), 0);
        EXPECT_LT(copy(own + "/link", trustFile), 0);
        EXPECT_LT(copy(own + "/folder", trustFile), 0);
    });
    EXPECT_EQ(contentOf(rootsFile), "root's");
    EXPECT_EQ(contentOf(trustFile), "root's");
    EXPECT_FALSE(std::filesystem::is_symlink(trustFile));
    inProcessOf(ann, [&] { EXPECT_EQ(copy(own + "/list", trustFile), 0); });
    EXPECT_EQ(contentOf(trustFile), "hers");
    EXPECT_EQ(ownerOf(trustFile), 0u);
    EXPECT_THAT(treeOf(at("/Library/Application Support/Velmor/VantorPlayerTrust")),
                testing::UnorderedElementsAre("CorvaneTesmar.cfg", "Other.cfg"));
}

// A copy that the helper refuses, of a file that got a second name after it was unpacked, names that very file.
TEST_F(HelperRoadsTest, AFailedCopyNamesTheFileThatFailed) {
    const auto marked = mixed("1.0", "page.htm", "$painter/Web");
    asUser(ann, [&] {
        onProgress = [&](int percent) {
            for (const auto& entry : treeOf(platform::temporaryFolder())) {
                if (percent >= 25 && entry.ends_with("/page.htm") && !exists(ann.home + "/second"))
                    std::filesystem::create_hard_link(platform::temporaryFolder() + '/' + entry, ann.home + "/second");
            }
        };
        EXPECT_EQ(install(marked), kErrHelperCopyFailed);
        EXPECT_TRUE(exists(ann.home + "/second"));
        const std::string destination = KivoGetReturnData("msgfilepathdest");
        EXPECT_THAT(destination, testing::EndsWith("/page.htm"));
        EXPECT_THAT(destination, testing::StartsWith(at("/Applications/Painter 25/")));
    });
    EXPECT_FALSE(exists(at("/Applications/Painter 25/Web")));
}

}  // namespace

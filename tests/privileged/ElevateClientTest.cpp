#include <Poco/SHA2Engine.h>

#include "KivoSettings.h"
#include "ScriptedHelper.h"
#include "foundation/ReturnData.h"
#include "privileged/ElevateClient.h"
#include "support/HelperTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;
using namespace std::string_literals;
using testing::HasSubstr;

using Client = CKivoElevateClient;

class ElevateClientTest : public HelperTest {
protected:
    const std::string file = writeFile(at("/Library/Application Support/file"));
    // A path in the helper's places that need not exist, and the three bytes of it that a request's hash takes.
    const std::string x = at("/Library/Application Support/X");
    const std::string x3 = x.substr(0, 3);
};

// The host reports a launch, and what listens is up to the test.
class ScriptedPeerTest : public ElevateClientTest {
protected:
    ScriptedPeerTest() { launcher.answerWith(kSuccess); }
};

std::string saltedHash(const std::string& text) {
    Poco::SHA2Engine digest;
    digest.update(text + std::string(settings::kRequestSalt, 32));
    return wire::text(Poco::DigestEngine::digestToHex(digest.digest()));
}

TEST_F(ElevateClientTest, LaunchesOnFirstNeedAndAgainAfterAQuitOrACrash) {
    client().setElevationType(ElevationRequestTypes::AfterStartUp);
    {
        const CScopedElevationType outer(ElevationRequestTypes::StartUp);
        { const CScopedElevationType inner(ElevationRequestTypes::LumoConfigCopy); }
        EXPECT_EQ(client().exist(file), kSuccess);
        EXPECT_EQ(client().isFile(file), kSuccess);
    }
    EXPECT_EQ(launcher.launchCount(), 1);
    EXPECT_EQ(launcher.lastType(), ElevationRequestTypes::StartUp);
    EXPECT_EQ(launcher.lastPath(), builtFile("Resources/CorvaneExtensionsService"));

    client().quitServer();
    EXPECT_EQ(client().lastError(), kErrHelperStopped);
    EXPECT_EQ(client().isServerStartedAndHasAdminPrivilege(), kErrHelperNotConnected);
    EXPECT_EQ(client().exist(file), kSuccess);
    EXPECT_EQ(launcher.lastType(), ElevationRequestTypes::AfterStartUp);

    launcher.killHelper();
    EXPECT_EQ(client().deleteFile(file), kSuccess);
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(launcher.launchCount(), 3);

    Client::terminate();
    EXPECT_FALSE(exists(at("/tmp/com.corvane.kivo7_0.fileoperationserver")));
}

TEST_F(ElevateClientTest, AFailedLaunchGivesTheHostsStatusOrUnavailable) {
    ASSERT_TRUE(client().doesHubroHasPrivileges());
    launcher.killHelper();

    const struct {
        KivoStatus hostsAnswer, status, lastError;
    } cases[] = {
        {kSuccess, kErrHelperUnavailable, kErrHelperNotConnected},
        {kErrElevationDeclined, kErrElevationDeclined, kErrElevationDeclined},
        {kErrElevationFailed, kErrElevationFailed, kErrElevationFailed},
        {-7, kErrHelperUnavailable, -7},
    };
    for (const auto& expected : cases) {
        launcher.answerWith(expected.hostsAnswer);
        EXPECT_EQ(client().deleteFile(file), expected.status);
        EXPECT_EQ(client().lastError(), expected.lastError);
        EXPECT_FALSE(client().doesHubroHasPrivileges());
    }
    client().setCallBack(nullptr);
    EXPECT_EQ(client().exist(file), kErrHelperUnavailable);
    EXPECT_EQ(returnData(kReturnSourcePath), "(none)");
}

TEST_F(ElevateClientTest, AHelperThatFallsSilentEndsTheRequestAndIsNotRelaunchedForIt) {
    ASSERT_EQ(client().exist(file), kSuccess);
    launcher.stopHelper();
    // The shortest silence that a helper is given, five seconds, ends each wait here; a hang fails the test instead.
    ChildProcess process([&] {
        ::alarm(90);
        const auto start = std::chrono::steady_clock::now();
        // Once on the kept connection, then on a new one that the hung helper accepts and never greets.
        EXPECT_EQ(client().deleteFile(file), kErrHelperUnavailable);
        EXPECT_EQ(client().lastError(), kErrHelperNotConnected);
        EXPECT_EQ(client().writeToSystemDB("{}"), kErrHelperUnavailable);
        // Silent twice, it has hung, and nothing of this call waits for it again.
        EXPECT_EQ(client().exist(file), kErrHelperUnavailable);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
        EXPECT_EQ(launcher.launchCount(), 2);

        launcher.killHelper();
        client().beginCall();
        EXPECT_EQ(client().exist(file), kSuccess);
        EXPECT_EQ(launcher.launchCount(), 3);
    });
    process.wait();
    EXPECT_TRUE(exists(file));
}

TEST_F(ElevateClientTest, RefusesSomeRequestsWithoutAHelper) {
    EXPECT_EQ(client().changeOwnerToRoot(file + ".missing"), kErrPathNotFound);
    EXPECT_EQ(client().changeOwnerToRoot(makeLink(at("/Library/Application Support/link"), file)), kErrSymbolicLink);
    // An overlong "/", a stray continuation byte, a cut sequence, a surrogate and a value beyond Unicode.
    for (const char* bytes : {"\xC0\xAF", "\x80", "\xE2\x82", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        EXPECT_EQ(client().deleteFile(file + bytes), kErrInvalidPath);
        EXPECT_EQ(client().copyFile(file, file + bytes), kErrInvalidPath);
        EXPECT_EQ(client().writeToSystemDB("\""s + bytes), kErrHelperDBWriteFailed);
    }
    EXPECT_EQ(launcher.launchCount(), 0);
}

TEST_F(ScriptedPeerTest, SendsEachRequestWithItsHashAndNamesItsFailure) {
    const ScriptedHelper peer(ScriptedHelper::whenConnected(wire::result(-1)));
    // The request's bytes, but for the place of the hash among its parameters.
    const auto expectSent = [&](const std::string& call, const std::string& hashed,
                                const std::vector<std::pair<std::string, std::string>>& parameters) {
        const auto hashEntry = wire::text("hash") + saltedHash(call + hashed);
        auto expected = wire::list({wire::text(call), wire::map(parameters)});
        expected.replace(8 + wire::text(call).size() + 4, 4, wire::word(static_cast<int>(parameters.size()) + 1));
        auto sent = peer.requests().back();
        ASSERT_THAT(sent, HasSubstr(hashEntry)) << call;
        EXPECT_EQ(sent.erase(sent.find(hashEntry), hashEntry.size()), expected);
    };
    const std::pair source{"srcPath", wire::text(x)};

    ASSERT_TRUE(client().launchElevateServer());
    expectSent("TestConnection", "TesTes", {{"TestConnection", wire::text("TestConnection")}});

    const std::tuple<KivoStatus (Client::*)(const std::string&), const char*, KivoStatus> onOnePath[] = {
        {&Client::exist, "Exist", kErrPathNotFound},
        {&Client::isFile, "IsFile", kErrPathNotFound},
        {&Client::isDirectory, "IsDirectory", kErrPathNotFound},
        {&Client::isLink, "IsLink", kErrPathNotFound},
        {&Client::directoryIsEmpty, "directoryIsEmpty", kErrFailed},
        {&Client::addExecPermissionForFile, "addExecPermission", kErrHelperSetModeFailed},
        {&Client::grantFullAccessToAllUsers, "grantFullAccessToAll", kErrHelperSetModeFailed},
    };
    for (const auto& [operation, call, failure] : onOnePath) {
        clearReturnDataList();
        EXPECT_EQ((client().*operation)(x), failure);
        EXPECT_EQ(returnData(kReturnSourcePath), x);
        expectSent(call, "src" + x3, {source});
    }

    EXPECT_EQ(client().deleteFile(x), kErrHelperDeleteFailed);
    expectSent("DeleteFile", "forfalsrc" + x3, {{"forceDelete", wire::boolean(false)}, source});
    EXPECT_EQ(client().makeDir(x), kErrHelperCreateFolderFailed);
    expectSent("CreateDirectory", "src" + x3 + "rectru", {source, {"recurse", wire::boolean(true)}});
    EXPECT_EQ(client().copyFile(x, x + "2"), kErrHelperCopyFailed);
    expectSent("CopyFile", "src" + x3 + "des" + x3, {source, {"destPath", wire::text(x + "2")}});
    EXPECT_EQ(returnData(kReturnDestinationPath), x + "2");

    clearReturnDataList();
    EXPECT_EQ(client().renameFile(x, x + "2"), kErrHelperRenameFailed);
    expectSent("renameFile", "src" + x3 + "des" + x3, {source, {"destPath", wire::text(x + "2")}});
    EXPECT_EQ(client().changeOwnerToRoot(file), kErrHelperDBWriteFailed);
    expectSent("ChangeOwner", "src" + file.substr(0, 3), {{"srcPath", wire::text(file)}});
    // The hash counts bytes, and may cut a character.
    EXPECT_EQ(client().writeToSystemDB("ab\U0001F600"), kErrHelperDBWriteFailed);
    expectSent("WriteToDB", "jsoab\xF0", {{"json", wire::text("ab\U0001F600")}});
    EXPECT_EQ(returnData(kReturnSourcePath), "(none)");
    client().quitServer();
    expectSent("QuitServer", "", {});
    EXPECT_EQ(launcher.launchCount(), 1);
}

TEST_F(ScriptedPeerTest, SendsTheFilesOfAFolderInOneRequestToAHelperThatNamesTheCall) {
    const ScriptedHelper peer(
        ScriptedHelper::whenConnected(wire::result(-1)),
        "WXNC" + wire::word(300) +
            wire::map({{"further-calls", wire::list({wire::text("Other"), wire::text("CopyFiles")})}}));
    EXPECT_EQ(client().copyFiles(x, x + "2", {{"a", 0755}, {"b \"c\"", 0600}, {"link", 0}}, true),
              kErrHelperCopyFailed);
    // Sent one by one, the first file fails to be looked at.
    EXPECT_EQ(returnData(kReturnSourcePath), x + "/a");
    EXPECT_EQ(returnData(kReturnDestinationPath), x + "2/a");
    const auto sent = peer.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_THAT(sent[1], HasSubstr(wire::text("CopyFiles")));
    EXPECT_THAT(sent[1], HasSubstr(wire::text("makeFolder") + wire::boolean(true)));
    EXPECT_THAT(sent[1], HasSubstr(wire::text("destPath") + wire::text(x + "2")));
    const auto list = R"([{"name":"a","mode":493},{"name":"b \"c\"","mode":384},{"name":"link","mode":0}])";
    EXPECT_THAT(sent[1], HasSubstr(wire::text("json") + wire::text(list)));
}

// A go-between that greets as our helper does but answers the call with an error is asked once more, after another
// launch, as for any request that an error answers, and then gets the files one by one, as it does from then on.
TEST_F(ScriptedPeerTest, AHelperThatNamesTheCallButAnswersItWithAnErrorGetsTheFilesOneByOne) {
    const auto error = wire::list({wire::integer(1), wire::map({{"errReason", wire::text("kUnknownCall")}})});
    const ScriptedHelper peer(
        [&](const std::string& call) { return call == "CopyFiles" ? error : wire::result(0); },
        "WXNC" + wire::word(300) + wire::map({{"further-calls", wire::list({wire::text("CopyFiles")})}}));
    writeFile(x + "/a");
    for (const char* folder : {"2", "3"})
        EXPECT_EQ(client().copyFiles(x, x + folder, {{"a", 0644}}, true), kSuccess);
    std::vector<std::string> calls;
    // Each begins with a list of two, and then the call's name, whose length the last byte of a word gives.
    for (const auto& request : peer.requests())
        calls.push_back(request.substr(16, static_cast<unsigned char>(request[15])));
    EXPECT_THAT(calls, testing::ElementsAre("TestConnection", "CopyFiles", "TestConnection", "CopyFiles",
                                            "CreateDirectory", "CopyFile", "CreateDirectory", "CopyFile"));
    EXPECT_EQ(launcher.launchCount(), 2);
}

// Any other helper is sent only the calls that every helper serves, and a mode that would open what the helper writes
// to others is sent to none.
TEST_F(ScriptedPeerTest, CopiesTheFilesOfAFolderOneByOneForAnyOtherHelper) {
    const ScriptedHelper peer(ScriptedHelper::whenConnected(wire::result(0)));
    const auto source = writeFile(x + "/a", "", 0755);
    writeFile(x + "/b", "", 0600);
    EXPECT_EQ(client().copyFiles(x, x + "2/new", {{"a", 0755}, {"b", 0600}}, true), kSuccess);
    const auto sent = peer.requests();
    ASSERT_EQ(sent.size(), 4);
    EXPECT_THAT(sent[1], HasSubstr(wire::text("CreateDirectory") + wire::map({}).substr(0, 4)));
    EXPECT_THAT(sent[1], HasSubstr(wire::text(x + "2/new")));
    EXPECT_THAT(sent[2], HasSubstr(wire::text("CopyFile") + wire::map({}).substr(0, 4)));
    EXPECT_THAT(sent[2], HasSubstr(wire::text("destPath") + wire::text(x + "2/new/a")));
    EXPECT_THAT(sent[3], HasSubstr(wire::text("srcPath") + wire::text(x + "/b")));

    for (const mode_t mode : {0775, 0757, 04755, 01755, 010755}) {
        EXPECT_EQ(client().copyFiles(x, x + "2", {{"a", mode}}, false), kErrHelperCopyFailed) << mode;
        EXPECT_EQ(returnData(kReturnDestinationPath), x + "2/a");
    }
    EXPECT_EQ(peer.requests().size(), 4);
}

TEST_F(ScriptedPeerTest, ARequestWithoutAnAnswerIsSentTwiceAndNeverReadsAsNo) {
    const std::optional<std::string> answers[] = {
        std::nullopt,
        "garbage!",
        wire::text("no list"),
        wire::list({wire::integer(0)}),
        wire::list({wire::integer(0), wire::map({})}),
        wire::list({wire::integer(0), wire::map({{"results", wire::text("0")}})}),
        wire::list({wire::integer(1), wire::map({{"errWhy", wire::text("no")}})}),
        wire::word(4) + wire::word(-1),
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(testing::PrintToString(answer));
        const ScriptedHelper peer(ScriptedHelper::whenConnected(answer));
        EXPECT_EQ(client().copyFile(x, x + "2"), kErrHelperCopyFailed);
        const auto sent = peer.requests();
        ASSERT_THAT(sent, testing::ElementsAre(HasSubstr("TestConnection"), HasSubstr("CopyFile"),
                                               HasSubstr("TestConnection"), HasSubstr("CopyFile")));
        EXPECT_EQ(sent[1], sent[3]);

        EXPECT_EQ(client().exist(x), kErrHelperUnavailable);
        EXPECT_EQ(client().directoryIsEmpty(x), kErrHelperUnavailable);
        client().quitServer();
    }
}

// The helper's answer may be any number, also the one that the client uses for a helper that gave none.
TEST_F(ScriptedPeerTest, AnAnswerThatLooksLikeNoAnswerIsStillAnAnswer) {
    const ScriptedHelper peer(ScriptedHelper::whenConnected(wire::result(kErrHelperNotConnected)));
    const std::pair<KivoStatus (Client::*)(const std::string&), KivoStatus> questions[] = {
        {&Client::exist, kErrPathNotFound},       {&Client::isFile, kErrPathNotFound},
        {&Client::isDirectory, kErrPathNotFound}, {&Client::isLink, kErrPathNotFound},
        {&Client::directoryIsEmpty, kErrFailed},
    };
    for (const auto& [question, no] : questions) {
        clearReturnDataList();
        EXPECT_EQ((client().*question)(x), no);
        EXPECT_EQ(returnData(kReturnSourcePath), x);
    }
    EXPECT_EQ(peer.requests().size(), 1 + std::size(questions));
    EXPECT_EQ(launcher.launchCount(), 1);
}

TEST_F(ScriptedPeerTest, AHelperThatRefusesTheRelaunchCountsAsNotStarted) {
    const ScriptedHelper peer([tests = 0](const std::string& call) mutable {
        return call == "TestConnection" ? std::optional(wire::result(++tests == 1 ? 0 : -9)) : std::nullopt;
    });
    EXPECT_EQ(client().deleteFile(file), kErrHelperUnavailable);
    EXPECT_EQ(client().lastError(), -9);
    EXPECT_EQ(peer.requests().size(), 3);
}

TEST_F(ScriptedPeerTest, SendsNothingToAPeerWithAnotherGreeting) {
    const ScriptedHelper peer(ScriptedHelper::whenConnected(wire::result(0)), "HTTP/1.1 400 Bad Request\r\n");
    EXPECT_EQ(client().deleteFile(file), kErrHelperUnavailable);
    EXPECT_EQ(peer.requests().size(), 0);
}

TEST_F(ScriptedPeerTest, SendsNothingToAnotherUsersSocket) {
    SKIP_UNLESS_ROOT();
    ASSERT_EQ(::seteuid(bob.uid), 0);
    const ScriptedHelper peer(ScriptedHelper::whenConnected(wire::result(0)));
    ASSERT_EQ(::seteuid(0), 0);
    EXPECT_EQ(client().writeToSystemDB("{}"), kErrHelperUnavailable);
    EXPECT_EQ(peer.requests().size(), 0);
}

}  // namespace
}  // namespace CORVANE_KIVO

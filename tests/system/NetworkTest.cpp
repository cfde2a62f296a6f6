/*
 * Drives the library's configuration download and its plug-in hash checks against local web
 * servers, inside processes that run as a chosen account. A test states its answers as a map from
 * path to response, spoils at most a few entries, and starts a server whose address is recorded as
 * the host to ask. The library is then called, and the outcome is read from the local
 * configuration file, the logged events and the requests that the server saw. Events pile up
 * within a test, so checks look at the last one or count from an earlier size. A server must
 * outlive the calls that are to reach it.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include <Poco/Base64Encoder.h>
#include <Poco/DigestEngine.h>
#include <Poco/SHA2Engine.h>
#include <Poco/String.h>

#include "platform/MachineDescription.h"
#include "support/Servers.h"
#include "system/PackageTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;
using namespace std::literals;
using testing::IsSupersetOf;

// Gives the digest as 64 hex digits, not as 32 raw bytes; the published hashes and the tree hash
// below are both built on this text form.
std::string sha256(const std::string& content) {
    Poco::SHA2Engine engine(Poco::SHA2Engine::SHA_256);
    engine.update(content);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

// Encodes the text on a single line: 64 hex digits become 88 characters, the last two of them
// padding.
std::string base64(const std::string& text) {
    std::ostringstream encoded;
    Poco::Base64Encoder encoder(encoded);
    // Poco breaks lines after 72 characters by default, which would put a line break inside an 88
    // character hash.
    encoder.rdbuf()->setLineLength(0);
    encoder << text;
    // Closing writes the last incomplete group and its padding. Of 64 characters, 63 fill whole
    // groups of three, so the last one would otherwise be lost.
    encoder.close();
    return encoded.str();
}

// The set of answers is consistent by default, so a test changes just the entry that it is about.
// The configuration texts are read while the fixture is built, before a body can change the local
// copy.
class NetworkTest : public PackageTest {
protected:
    using Answers = std::map<std::string, std::string>;  // by path

    // Servers are made in the processes of the bodies, which must be able to describe them.
    NetworkTest() { EXPECT_EQ(::chown(at(platform::MachineDescription::kPath).c_str(), ann.uid, ann.gid), 0); }

    // Computes the hash from whatever content it is given, so damaged content still comes with a
    // matching hash and is itself the only fault. The version is stated separately and need not
    // agree with the one inside the content.
    static Answers publish(const std::string& content, const std::string& version = "2.0") {
        return {{"/go/LumoConfigVersion",
                 httpAnswer(200, "<configuration><version>" + version + "</version></configuration>")},
                {"/go/LumoConfigV2", httpAnswer(200, content)},
                {"/go/LumoConfigV2_SHA256", httpAnswer(200, sha256(content))}};
    }

    // Works on its own copy of the map, so the set passed in can be reused. A path not yet present
    // is added.
    static Answers with(Answers answers, const std::string& path, const std::string& answer) {
        answers[path] = answer;
        return answers;
    }

    // The handler keeps its own copy of the answers, so a temporary map may be passed. Starting
    // another server points the recorded host at that one.
    static std::unique_ptr<WebServer> serve(const Answers& answers, Identity identity = Identity::Trusted) {
        auto server = std::make_unique<WebServer>(
            [answers](const std::string& request) {
                // Cuts the path out of the request line, skipping the four characters of "GET ".
                // In "GET /go/LumoConfigV2 HTTP/1.1" the next space is at 20, which leaves 16
                // characters: "/go/LumoConfigV2".
                const auto found = answers.find(request.substr(4, request.find(' ', 4) - 4));
                return found == answers.end() ? httpAnswer(404) : found->second;
            },
            identity);
        // The host is recorded without its scheme, hence the cut of the leading eight characters.
        describe("config-host", server->address().substr(std::string_view("https://").size()));
        return server;
    }

    // Removes the marker file from the home of the current account, so it has to be called inside
    // the body's process. A marker that is already absent is fine, as the result is ignored.
    static void allowInternet() {
        ::unlink((platform::currentAccount().home + "/Library/Preferences/Corvane/MORO/NoAccessInternet").c_str());
    }

    // Must stay declared before the newer text, whose initializer reads it.
    const std::string shipped = contentOf(shippedConfig);
    // Differs from the shipped text in a host code, by which a test can tell which file the
    // library loaded, and in the version, which matches the default of publish.
    const std::string newer = Poco::replace(Poco::replace(shipped, ">ORVO<", ">NEWER<"),
                                            "<Configuration version=\"1.0\"", "<Configuration version=\"2.0\"");
};

TEST_F(NetworkTest, StartUpDownloadsANewerConfigurationWhichTheNextOneUses) {
    runCustomHook();
    inProcessOf(superuser, [&] {
        allowInternet();
        const auto server = serve(publish(newer));
        ASSERT_EQ(init(kInstallerAgent), kSuccess);
        // The download runs in the background, so its event is polled for up to 2000 times 10 ms,
        // about 20 seconds. If none comes, at(0) below throws and the test fails.
        for (int i = 0; i < 2000 && events("copyLumoConfig").empty(); ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_THAT(events("copyLumoConfig").at(0), IsSupersetOf(Event{{"event.value", "success"}}));
        KivoTerminate();

        EXPECT_EQ(contentOf(localConfig), newer);
        EXPECT_EQ(modeOf(localConfig), 0777U);
        // The second start reads the stored file: only that one names the host NEWER.
        ASSERT_EQ(init(kInstallerAgent), kSuccess);
        KivoShowListingVal hosts[4] = {};
        // Goes in as the capacity of the array, 4. The search below covers all four slots,
        // whatever count comes back.
        unsigned long count = std::size(hosts);
        EXPECT_EQ(KivoGetHyloHostcodeAndListingDefVal(&count, hosts), kSuccess);
        EXPECT_TRUE(std::ranges::any_of(hosts, [](const auto& entry) { return entry.hostCode == "NEWER"s; }));
        KivoTerminate();
    });
}

TEST_F(NetworkTest, OnlyAWholeNewerFileFromATrustedServerReplacesTheLocalCopy) {
    const auto whole = httpAnswer(200, newer);
    // Each entry has one fault. In the first, the published version alone is old while the file
    // itself says 2.0; in the last, the response lacks its final byte.
    const std::pair<const char*, Answers> faults[] = {
        {"not newer", publish(newer, "1.0")},
        {"wrong hash", with(publish(newer), "/go/LumoConfigV2_SHA256", httpAnswer(200, sha256(newer) + '\n'))},
        {"no hash", with(publish(newer), "/go/LumoConfigV2_SHA256", httpAnswer(404))},
        {"no end marker", publish(newer + '\n')},
        {"too short", publish("123456789012<!-- Tesmar -->")},
        {"cut", with(publish(newer), "/go/LumoConfigV2", whole.substr(0, whole.size() - 1))},
    };
    asUser(ann, [&] {
        for (const auto& [fault, answers] : faults) {
            const auto server = serve(answers);
            KivoDownloadLumoConfig();
            // Shows that the server was really asked; without this, an unchanged copy could just
            // mean that no download was tried.
            EXPECT_FALSE(server->requests().empty()) << fault;
            EXPECT_EQ(contentOf(localConfig), shipped) << fault;
        }
        auto server = serve(publish(newer), Identity::Untrusted);
        KivoDownloadLumoConfig();
        EXPECT_EQ(contentOf(localConfig), shipped);

        // A failing version answer does not stop the refresh: the file and its hash suffice. This
        // case comes last because it replaces the local copy that the earlier ones compare with
        // the shipped text.
        server = serve(with(publish(newer), "/go/LumoConfigVersion", httpAnswer(500)));
        KivoDownloadLumoConfig();
        EXPECT_EQ(contentOf(localConfig), newer);
        EXPECT_THAT(
            events("hashValidation").back(),
            IsSupersetOf(Event{{"event.error_code", "0"}, {"event.error_type", "-194"}, {"content.version", "1.0"}}));
        EXPECT_THAT(treeOf(systemMoro("Configuration/LumoConfig")), testing::ElementsAre("LumoConfigV2.xml"));
    });
}

// What a refresh killed between its staged copy and the rename left beside the local copy goes with the next refresh.
TEST_F(NetworkTest, TheRefreshAfterAKilledOneLeavesOnlyTheLocalCopy) {
    // Starts its own server on each run, since it is used in two processes: the one that is killed
    // and the one that refreshes afterwards.
    const auto refresh = [&] {
        const auto server = serve(publish(newer));
        KivoDownloadLumoConfig();
    };
    asUser(ann, [] {});
    // Asserted, because the rest proves nothing unless the process really died at that point.
    ASSERT_TRUE(killedAt("configuration-staged", ann, kSyncAgent, refresh));
    EXPECT_EQ(contentOf(localConfig), shipped);

    asUser(ann, refresh);
    EXPECT_EQ(contentOf(localConfig), newer);
    EXPECT_THAT(treeOf(systemMoro("Configuration/LumoConfig")), testing::ElementsAre("LumoConfigV2.xml"));
}

// The background refresh runs once in a process, however often the library starts.
TEST_F(NetworkTest, TerminateEndsAStalledDownloadAndTheLibraryStartsAgainWithoutAnother) {
    runCustomHook();
    inProcessOf(superuser, [&] {
        allowInternet();
        const auto server = serve(with(publish(newer), "/go/LumoConfigV2", kStall));
        ASSERT_EQ(init(kInstallerAgent), kSuccess);
        // Waits until the refresh has got as far as the stalled file, so that the teardown below
        // meets a download in progress.
        server->awaitRequests(2);
        unsigned long count = 0;
        // Other calls must still be answered while the download hangs.
        EXPECT_EQ(KivoGetCountOfProduct(&count), kSuccess);
        const auto start = std::chrono::steady_clock::now();
        KivoTerminate();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

        ASSERT_EQ(init(kInstallerAgent), kSuccess);
        EXPECT_EQ(KivoGetCountOfProduct(&count), kSuccess);
        // Leaves time for a second refresh to show itself; the count of requests must stay at the
        // two from the first start.
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(server->requests().size(), 2U);
        KivoTerminate();
        EXPECT_EQ(contentOf(localConfig), shipped);
    });
}

TEST_F(NetworkTest, NoDownloadIsMadeBeforeTheStartUpOrAfterTheTearDown) {
    runCustomHook();
    // Becomes the current folder of the body, so a file written under a relative path would show
    // up here. The mode lets ann write to it.
    const auto working = makeFolder(at("/work"), 0777);
    // Outside a start-up the library would not know which of the two services to ask.
    auto answers = publish(newer);
    // Both services offer the same newer file, so a request to either would be answered and not
    // fail for want of a path.
    answers["/go/LumoConfigVersionStage"] = answers["/go/LumoConfigVersion"];
    answers["/go/stageLumoConfigV2"] = answers["/go/LumoConfigV2"];
    answers["/go/LumoConfigV2_SHA256_stage"] = answers["/go/LumoConfigV2_SHA256"];
    inProcessOf(ann, [&] {
        const auto server = serve(answers);
        ASSERT_EQ(::chdir(working.c_str()), 0);
        KivoDownloadLumoConfig();
        ASSERT_EQ(init(kSyncAgent), kSuccess);
        KivoTerminate();
        KivoDownloadLumoConfig();
        // Covers the call before the start-up, the start-up itself and the call after the
        // teardown.
        EXPECT_THAT(server->requests(), testing::IsEmpty());
        EXPECT_THAT(treeOf(working), testing::IsEmpty());
        EXPECT_EQ(contentOf(localConfig), shipped);
    });
}

TEST_F(NetworkTest, AFileIsHeldAgainstTheEncodedHashThatCameWithIt) {
    const auto file = writeFile(at("/Users/Shared/a.hlox"), "abc");
    const std::string hash = "YmE3ODE2YmY4ZjAxY2ZlYTQxNDE0MGRlNWRhZTIyMjNiMDAzNjFhMzk2MTc3YTljYjQxMGZmNjFmMjAwMTVhZA==";
    asUser(ann, [&] {
        EXPECT_TRUE(KivoIsHashValid(file.c_str(), ("sha256." + hash).c_str(), kSession));
        EXPECT_TRUE(KivoIsHashValid(file.c_str(), hash.c_str(), kSession));
        EXPECT_FALSE(KivoIsHashValid((file + "x").c_str(), hash.c_str(), kSession));
        // What precedes the first dot is taken as a prefix and dropped, so "a.b.c" is compared as
        // "b.c". The event shows just the last six characters of the computed hash.
        EXPECT_FALSE(KivoIsHashValid(file.c_str(), "a.b.c", kSession));
        EXPECT_THAT(events("debug").back(),
                    IsSupersetOf(Event{
                        {"content.name", "a.hlox"},
                        {"event.error_desc", "Original Hash (b.c) does not match with computed Hash (VhZA==) ."}}));
        // The relative paths below are resolved from here, including one with dot segments.
        ASSERT_EQ(::chdir(at("/Users").c_str()), 0);
        EXPECT_TRUE(KivoIsHashValid("Shared/a.hlox", hash.c_str(), kSession));
        EXPECT_TRUE(KivoIsHashValid("./Shared/../Shared/a.hlox", hash.c_str(), kSession));
        EXPECT_FALSE(KivoIsHashValid("Shared/b.hlox", hash.c_str(), kSession));
    });
}

TEST_F(NetworkTest, ATamperedPlugInFailsAgainstTheHashThatTheBackEndPublishes) {
    runCustomHook();
    const auto sketch = hylo();
    const auto redirection = writeFile(systemMoro("Configuration/StageRedirection"));
    // Ann's process fills this file in later, once the server's address is known.
    ASSERT_EQ(::chown(redirection.c_str(), ann.uid, ann.gid), 0);
    inProcessOf(ann, [&] {
        // Captured by reference and filled in after the install, because the hash depends on the
        // installed files. Declared before the server that reads it, so it outlives that server.
        std::string treeHash;
        const WebServer hashes(
            [&](const std::string&) { return httpAnswer(200, R"({"fileHash":"a.)" + treeHash + "\"}"); });
        // Holds no hash itself: its Link header sends the library on to the other server, which
        // must therefore exist first.
        const WebServer backEnd([&](const std::string&) {
            return httpAnswer(200, "", "Link: <" + hashes.address() + "/hash>;rel=public-extension-hash\r\n");
        });
        writeFile(redirection, backEnd.address());
        ASSERT_EQ(init(kSyncAgent), kSuccess);
        ASSERT_EQ(install(sketch), kSuccess);
        const std::filesystem::path payload = payloads().at(0);
        // The smaller digest goes first, which makes the result independent of the order of the
        // files. With a braced list minmax returns copies, so nothing refers to the temporaries.
        const auto [first, second] =
            std::minmax({sha256(contentOf(payload)), sha256(contentOf(payload.parent_path() / "manifest.json"))});
        treeHash = base64(sha256(first + second));

        const char* ids[] = {"sketch"};
        // Nobody is signed in yet, and the hash server is not reached: the check below finds one
        // request in all, the one made after the sign-in.
        EXPECT_EQ(KivoAllFilesHashValidate(ids, 1, kSession), kErrHashMismatch);
        signIn(sigraGuid);
        EXPECT_EQ(KivoAllFilesHashValidate(ids, 1, kSession), kSuccess);
        EXPECT_THAT(hashes.requests(), testing::ElementsAre(testing::HasSubstr("Bearer token-secret")));
        writeFile(payload, "tampered");
        EXPECT_EQ(KivoAllFilesHashValidate(ids, 1, kSession), kErrHashMismatch);
        KivoResetUserProfile();
        KivoAllFilesHashValidate(ids, 1, kSession);

        Texts codes;
        for (auto& event : events("integrityCheck"))
            codes.push_back(event["event.error_code"]);
        // The return value is the same for a hash that could not be had and for one that differs;
        // the codes tell them apart. In order: not signed in, matching, tampered, profile reset.
        EXPECT_EQ(codes, (Texts{"-602", "0", "-431", "-602"}));
        KivoTerminate();
    });
}

TEST_F(NetworkTest, ATamperedHybridPlugInFailsAgainstItsRecordedHash) {
    asRoot([&] {
        ASSERT_EQ(install(hybrid(), "PluginMarketPlace"), kSuccess);
        // Taken before the second install, while the hybrid plug-in's payload is the only one to
        // pick.
        const auto payload = payloads().at(0);
        ASSERT_EQ(install(tarn({})), kSuccess);
        const char* ids[] = {"native", "Brushes", "unknown"};
        EXPECT_EQ(KivoAllFilesHashValidate(nullptr, 0, kSession), kSuccess);
        // One unknown id fails the whole call before anything is reported, even for the two known
        // ones ahead of it.
        EXPECT_EQ(KivoAllFilesHashValidate(ids, 3, kSession), kErrDBNotFound);
        EXPECT_THAT(events("integrityCheck"), testing::IsEmpty());
        EXPECT_EQ(KivoAllFilesHashValidate(ids, 2, kSession), kSuccess);

        writeFile(payload, "tampered");
        EXPECT_EQ(KivoAllFilesHashValidate(ids, 2, kSession), kErrHashMismatch);
        auto reports = events("integrityCheck");
        // Two reports come from the passing call and two from this one, so indexes 2 and 3 are the
        // new ones, in the order of the ids.
        ASSERT_EQ(reports.size(), 4U);
        EXPECT_EQ(reports[2]["event.error_code"] + ' ' + reports[3]["event.error_code"], "-431 0");

        std::filesystem::remove_all(std::filesystem::path(payload).parent_path());
        EXPECT_EQ(KivoAllFilesHashValidate(ids, 2, kSession), kErrPathNotFound);
    });
}

// Missing files count as such only while nothing else has failed, whichever plug-in comes first.
TEST_F(NetworkTest, AMismatchOutweighsMissingFilesInEitherOrder) {
    asRoot([&] {
        for (const auto* id : {"missing", "tampered"})
            ASSERT_EQ(install(hybrid(id), "PluginMarketPlace"), kSuccess);
        for (const std::filesystem::path payload : payloads()) {
            if (payload.parent_path().filename().string().starts_with("missing"))
                std::filesystem::remove_all(payload.parent_path());
            else
                writeFile(payload, "tampered");
        }
        // Each plug-in's own outcome is reported, whatever the call returns.
        const std::map<std::string, std::string> outcomes{{"missing", "-160"}, {"tampered", "-431"}};
        const std::pair<std::vector<const char*>, KivoStatus> cases[] = {
            {{"missing"}, kErrPathNotFound},
            {{"missing", "tampered"}, kErrHashMismatch},
            {{"tampered", "missing"}, kErrHashMismatch},
        };
        for (auto [ids, status] : cases) {
            // Reports of earlier cases remain, so the new ones start here: at 0, 1 and 3 in the
            // three cases. In the last, report 3 is for "tampered" and 4 for "missing".
            const auto earlier = events("integrityCheck").size();
            EXPECT_EQ(KivoAllFilesHashValidate(ids.data(), ids.size(), kSession), status) << ids.front();
            auto reports = events("integrityCheck");
            ASSERT_EQ(reports.size(), earlier + ids.size());
            for (size_t i = 0; i < ids.size(); ++i) {
                auto& report = reports[earlier + i];
                EXPECT_EQ(report["content.id"], ids[i]);
                EXPECT_EQ(report["event.error_code"], outcomes.at(ids[i]));
            }
        }
    });
}

}  // namespace
}  // namespace CORVANE_KIVO

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "platform/FileDescriptor.h"
#include "support/LogFiles.h"
#include "support/OutsideFolder.h"
#include "system/SystemTest.h"

using namespace CORVANE_KIVO;
using namespace support;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::Not;
using testing::Pair;

namespace {

class StartUpTest : public SystemTest {
protected:
    static std::string configOf(const std::string& version) { return "<Configuration version=\"" + version + "\"/>"; }

    // A failed start-up has torn down, and says so.
    void expectFailure(
        const platform::Account& account, KivoStatus status, const Body& then = [] {}) {
        inProcessOf(account, [&] {
            testing::internal::CaptureStdout();
            const auto result = init(kInstallerAgent);
            const auto output = testing::internal::GetCapturedStdout();
            EXPECT_EQ(result, status);
            EXPECT_THAT(output, testing::EndsWith("Kivoinit failed, so terminate all the intermediate resources\n"));
            EXPECT_EQ(configVersion, "");
            unsigned long count = 0;
            EXPECT_EQ(KivoGetCountOfProduct(&count), kErrDBNoSession);
            then();
        });
    }
};

TEST_F(StartUpTest, TheCustomHookMakesTheMachinesFoldersAndDatabase) {
    inProcessOf(superuser, [&] {
        ASSERT_EQ(initDatabaseForCustomHook(1, &callbacks), kSuccess);
        const auto hook = events("installHubro");
        ASSERT_EQ(hook.size(), 2U);
        EXPECT_THAT(hook[1], IsSupersetOf({Pair("event.subtype", "complete"), Pair("event.error_code", "0")}));
        EXPECT_THAT(events("createDB"), Contains(IsSupersetOf({Pair("event.subtype", "completeDBCreation"),
                                                               Pair("event.subcategory", "CustomHook")})));
        KivoTerminate();

        EXPECT_EQ(initDatabaseForCustomHook(0, &callbacks), kSuccess);
        EXPECT_EQ(events("updateHubro").size(), 2U);
        KivoTerminate();
    });

    EXPECT_EQ(modeOf(systemDB), 0744U);
    EXPECT_EQ(modeOf(systemMoro("Configuration/LumoConfig")), 0777U);
    for (const auto& copy : {localConfig, systemMoro("Configuration/LumoConfigV2.xml")}) {
        EXPECT_EQ(contentOf(copy), contentOf(shippedConfig));
        EXPECT_EQ(modeOf(copy), 0777U);
    }
    EXPECT_TRUE(exists(systemMoro("ZENTU Store/Shared")));
    EXPECT_FALSE(exists(userMoro(superuser, "")));
    EXPECT_EQ(query(systemDB, "SELECT Specifier FROM Tb_ProductInfo").size(), sample::kApplications.size() + 1);
    EXPECT_THAT(query(systemDB, "SELECT * FROM Tb_NonTarnFileType"), Contains(HasSubstr("brush")));
    EXPECT_EQ(launcher.launchCount(), 0);
}

TEST_F(StartUpTest, TheCustomHookReportsAVirtualProductThatCannotBeStored) {
    runCustomHook();
    query(systemDB, "DELETE FROM Tb_ProductInfo WHERE ProdID=0; CREATE TRIGGER refuse BEFORE INSERT ON Tb_ProductInfo "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    inProcessOf(superuser, [&] {
        EXPECT_EQ(initDatabaseForCustomHook(0, &callbacks), kErrDBException);
        EXPECT_THAT(events("updateHubro").back().at("event.error_desc"), HasSubstr("failed with status = -503"));
        KivoTerminate();
    });
}

TEST_F(StartUpTest, RootAndAUserStartStopAndStartAgain) {
    runCustomHook();
    for (const auto& account : {superuser, ann}) {
        inProcessOf(account, [&] {
            for (int round = 0; round < 2; ++round) {
                ASSERT_EQ(init(kInstallerAgent), kSuccess);
                EXPECT_THAT(contentOf(shippedConfig), HasSubstr("<Configuration version=\"" + configVersion + '"'));
                unsigned long count = 0;
                EXPECT_EQ(KivoGetCountOfProduct(&count), kSuccess);
                EXPECT_EQ(count, sample::kApplications.size() + 1);
                EXPECT_EQ(KivoQuitServer(), kSuccess);
                EXPECT_EQ(KivoTerminate(), kSuccess);
            }
            EXPECT_THAT(host.progress, ElementsAre(75, 75));
            EXPECT_THAT(events("CreateUpdateLumoConfigFile"), IsEmpty());
        });
    }

    EXPECT_FALSE(exists(userMoro(superuser, "")));
    for (const char* item : {"Configuration/DB/MORO.db", "ZENTU Store/Shared", "Temp", "Log/DAVU.log"})
        EXPECT_EQ(ownerOf(userMoro(ann, item)), ann.uid) << item;
    EXPECT_THAT(query(userDB(ann), "SELECT ParamName,ParamValue FROM Tb_ConfigParam"),
                Contains("KivoCoreLibVersion|7.19.0.4"));
    // A test that is not run by root cannot make the system database root's, and each of the installer agent's
    // start-ups asks for that owner change; it is refused before the helper is started, since the library's machine
    // folder is none of the helper's places.
    EXPECT_EQ(launcher.launchCount(), 0);
}

TEST_F(StartUpTest, ASecondStartUpIsRefusedAndLeavesTheFirstRunning) {
    runCustomHook();
    inProcessOf(ann, [&] {
        ASSERT_EQ(init(kSyncAgent), kSuccess);
        EXPECT_EQ(init(kSyncAgent), kErrDBConnectFailed);
        unsigned long count = 0;
        EXPECT_EQ(KivoGetCountOfProduct(&count), kSuccess);
        EXPECT_EQ(count, sample::kApplications.size() + 1);
        KivoTerminate();
    });
}

TEST_F(StartUpTest, OnlyTheCustomHookCreatesTheSystemDatabase) {
    expectFailure(superuser, kErrSystemDBMissing, [&] {
        EXPECT_THAT(
            events("createFileSystem"),
            ElementsAre(IsSupersetOf({Pair("content.name", "SystemDBFolder"), Pair("event.error_code", "-193")})));
    });
    expectFailure(ann, kErrSystemDBMissing);
    EXPECT_FALSE(exists(systemDB));
}

TEST_F(StartUpTest, RootGivesAnEmptySystemDatabaseItsFirstRows) {
    writeFile(systemDB);
    asRoot([] {});
    EXPECT_THAT(query(systemDB, "SELECT Specifier FROM Tb_ProductInfo"), IsSupersetOf({"VProduct", "PNTR-25.2.0"}));
}

TEST_F(StartUpTest, AFileInAFoldersPlaceIsReported) {
    asUser(ann, [] {});
    const std::pair<std::string, const char*> cases[] = {
        {userMoro(ann, "Log"), "LogFolder"},
        {systemMoro("Configuration/LumoConfig"), "LumoConfigFolder"},
        {systemMoro("ZENTU Store"), "ZentuStoreFolder"},
        {userMoro(ann, "ZENTU Store/Shared"), "ZentuStoreFolder"},
        {userMoro(ann, "Temp"), "PerUserTempFolder"},
        {systemMoro("Configuration/DB"), "SystemDBFolder"},
        {userMoro(ann, "Configuration/DB"), "UserDBFolder"},
    };
    for (const auto& [folder, name] : cases) {
        SCOPED_TRACE(folder);
        std::filesystem::rename(folder, folder + ".aside");
        writeFile(folder);
        expectFailure(ann, kErrFileInPlaceOfFolder, [&, expected = name] {
            EXPECT_THAT(events("createFileSystem"), ElementsAre(Contains(Pair("content.name", expected))));
        });
        std::filesystem::remove(folder);
        std::filesystem::rename(folder + ".aside", folder);
    }
}

TEST_F(StartUpTest, TheShippedConfigurationReplacesOnlyAnOlderOne) {
    writeFile(shippedConfig, configOf("2.5"));
    runCustomHook();

    writeFile(localConfig, configOf("2.10"), 0777);
    asUser(ann, [&] { EXPECT_EQ(configVersion, "2.10"); });

    writeFile(shippedConfig, configOf("3.0"));
    asUser(ann, [&] {
        EXPECT_THAT(events("CreateUpdateLumoConfigFile"),
                    ElementsAre(IsSupersetOf({Pair("event.subtype", "newLumoConfig"), Pair("event.error_code", "0")})));
    });
    EXPECT_EQ(contentOf(localConfig), configOf("3.0"));
    EXPECT_EQ(modeOf(localConfig), 0777U);
}

// Doubling tokens whose leaves are the install folder swell only once the table holds the product's folder.
TEST_F(StartUpTest, AConfigurationWhoseTokensSwellIsRefusedAndTheEarlierOneServes) {
    runCustomHook();
    const auto doubling = [](const std::string& leaf, int levels) {
        std::string tokens = "<Data key=\"$a" + std::to_string(levels) + "\">" + leaf + "</Data>";
        for (int level = 0; level < levels; ++level) {
            const auto next = "$a" + std::to_string(level + 1);
            tokens.append("<Data key=\"$a")
                .append(std::to_string(level))
                .append("\">")
                .append(next)
                .append("/")
                .append(next)
                .append("</Data>");
        }
        return tokens;
    };
    for (const auto& tokens : {doubling("x", 30), doubling("$installfolder", 22)}) {
        auto swollen = contentOf(shippedConfig);
        const auto painter = swollen.find('>', swollen.find("sapCode=\"PNTR\"")) + 1;
        swollen.insert(painter, tokens);
        const std::string shipped = "<Configuration version=\"1.0\"";
        swollen.replace(swollen.find(shipped), shipped.size(), "<Configuration version=\"9.0\"");
        writeFile(localConfig, swollen, 0777);

        asUser(ann, [&] {
            EXPECT_EQ(configVersion, "1.0");
            unsigned long count = 0;
            EXPECT_EQ(KivoGetCountOfProduct(&count), kSuccess);
            EXPECT_EQ(count, sample::kApplications.size() + 1);
        });
        EXPECT_EQ(contentOf(localConfig), swollen);
        // Refused before any product's table is filled, so none is left out.
        const auto log = contentOf(userMoro(ann, "Log/DAVU.log"));
        EXPECT_THAT(log, HasSubstr("the shipped LumoConfig serves in place of the refused one"));
        EXPECT_THAT(log, Not(HasSubstr("the tokens of PNTR expand past")));
        std::filesystem::remove(userMoro(ann, "Log/DAVU.log"));
    }
}

TEST_F(StartUpTest, TheConfigurationIsNeverWrittenThroughALink) {
    runCustomHook();
    std::filesystem::remove(localConfig);
    makeLink(localConfig, at("/victim"));
    asRoot([] {});
    EXPECT_FALSE(exists(at("/victim")));
    EXPECT_EQ(contentOf(localConfig), contentOf(shippedConfig));
}

// Anyone may swap a second name of another file in for the local configuration that root has just made. The swapper
// is a process of its own: a thread beside the forks of the start-ups could hold a lock that a fork's copy then waits
// for.
TEST_F(StartUpTest, TheNewConfigurationsModeNeverReachesAFileSwappedInForIt) {
    runCustomHook();
    const OutsideFolder outside;
    const auto folder = systemMoro("Configuration/LumoConfig");
    const auto spare = folder + "/spare";
    const auto name = std::filesystem::path(localConfig).filename().string();
    const platform::FileDescriptor watch(::inotify_init1(IN_CLOEXEC));
    ASSERT_GE(::inotify_add_watch(watch.get(), folder.c_str(), IN_CREATE), 0);
    std::array<int, 2> stop{};
    ASSERT_EQ(::pipe2(stop.data(), O_CLOEXEC), 0);
    platform::FileDescriptor stopReader(stop[0]);
    platform::FileDescriptor stopWriter(stop[1]);
    ChildProcess swapper([&] {
        stopWriter.close();
        alignas(inotify_event) std::array<char, 4096> events{};
        std::array<pollfd, 2> waits{{{watch.get(), POLLIN, 0}, {stopReader.get(), POLLIN, 0}}};
        while (::poll(waits.data(), waits.size(), -1) >= 0 && waits[1].revents == 0) {
            const auto size = watch.read(events.data(), events.size());
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len > 0 && name == event->name && ::link(outside.file.c_str(), spare.c_str()) == 0)
                    ::rename(spare.c_str(), localConfig.c_str());
            }
        }
    });
    for (int round = 0; round < 5; ++round) {
        std::filesystem::remove(localConfig);
        // What the swapped-in file holds is no configuration, so the start-up may well fail.
        inProcessOf(superuser, [&] {
            init(kInstallerAgent);
            KivoTerminate();
        });
    }
    stopWriter.close();
    swapper.wait();
    std::filesystem::remove(localConfig);
    EXPECT_EQ(outside.state(), outside.made);
}

// Anyone may put a FIFO where the local configuration goes; reading it must not wait for a writer.
TEST_F(StartUpTest, AFifoForTheConfigurationEndsTheStartUpPromptly) {
    runCustomHook();
    for (const auto& account : {superuser, ann}) {
        std::filesystem::remove(localConfig);
        ASSERT_EQ(::mkfifo(localConfig.c_str(), 0666), 0);
        inProcessOf(account, [&] {
            ::alarm(20);
            EXPECT_EQ(init(kInstallerAgent), kSuccess);
            EXPECT_EQ(KivoTerminate(), kSuccess);
        });
        EXPECT_EQ(contentOf(localConfig), contentOf(shippedConfig));
    }
}

TEST_F(StartUpTest, AConfigurationThatCannotBeHadStopsIt) {
    runCustomHook();
    std::filesystem::remove(localConfig);
    std::filesystem::permissions(systemMoro("Configuration/LumoConfig"), std::filesystem::perms(0555));
    expectFailure(ann, kErrLumoConfigWriteFailed);

    std::filesystem::permissions(systemMoro("Configuration/LumoConfig"), std::filesystem::perms::all);
    writeFile(shippedConfig, "<Configuration version=\"1\">");
    expectFailure(ann, kErrLumoConfigParseFailed);

    std::filesystem::remove(shippedConfig);
    expectFailure(ann, kErrPathNotFound);
}

TEST_F(StartUpTest, AMarkerFileRaisesTheLogLevel) {
    const auto log = userMoro(ann, "Log/DAVU.log");
    const auto tellsOfTheEnd = Contains(HasSubstr("initialization is done!"));
    asUser(ann, [] {});
    EXPECT_THAT(logLinesOf(log), Contains(HasSubstr("init database...")));
    EXPECT_THAT(logLinesOf(log), Not(tellsOfTheEnd));

    writeFile(userMoro(ann, "Log/KivoCoreLibLog.YES"));
    asUser(ann, [] {});
    EXPECT_THAT(logLinesOf(log), tellsOfTheEnd);
}

TEST_F(StartUpTest, AHostNeedsNoCallbacks) {
    asUser(ann, [&] {
        host.running = {"PNTR-25.2.0"};
        KivoTerminate();

        char version[kConfigVersionSize];
        std::string error(kLongTextSize, '\0');
        EXPECT_EQ(KivoInit("en_US", "", "Host", nullptr, "", version, error.data(), nullptr), kErrMissingArgument);
        EXPECT_EQ(KivoInit("en_US", "", "Host", "1", "", nullptr, error.data(), nullptr), kErrMissingArgument);
        ASSERT_EQ(KivoInit("en_US", "", "Host", "1", "", version, error.data(), nullptr), kSuccess);
        EXPECT_FALSE(KivoIsProductRunning("Corvane Painter"));
    });
    EXPECT_THAT(logLinesOf(userMoro(ann, "Log/DAVU.log")), Contains("[ERROR] Failed to invoke isAppRunning callback"));
}

TEST_F(StartUpTest, NoExceptionReachesTheHost) {
    runCustomHook();
    callbacks.progress = [](void*, KivoUpdateProgressEvent, int) { throw std::runtime_error("no progress"); };
    inProcessOf(superuser, [&] {
        char version[kConfigVersionSize];
        std::string error(kLongTextSize, '\0');
        EXPECT_EQ(KivoInit("en_US", "", "Moroa", "1", "", version, error.data(), &callbacks), kErrStdException);
        EXPECT_STREQ(error.c_str(), "no progress");

        EXPECT_EQ(initDatabaseForCustomHook(0, &callbacks), kErrStdException);
        EXPECT_EQ(events("updateHubro").back().at("event.error_desc"),
                  "initDatabaseForCustomHook failed with std::exception no progress");
        const KivoSapCodeList all{};
        EXPECT_EQ(KivoGetInstalledProducts(&all, error.data()), kErrStdException);
        KivoTerminate();
    });
}

TEST_F(StartUpTest, ACallHoldsTheProcessLockThatWasOpenedAtLoad) {
    static const auto isLocked = [] {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        // Closing this descriptor would release the lock, so it stays open.
        static const auto file = platform::FileDescriptor::open(at("/tmp/KivoProcessMutex"), O_RDWR);
        return ::fcntl(file.get(), F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    };
    EXPECT_TRUE(exists(at("/tmp/KivoProcessMutex")));
    runCustomHook();

    callbacks.progress = [](void* record, KivoUpdateProgressEvent, int) {
        static_cast<HostRecord*>(record)->progress.push_back(isLocked());
    };
    callbacks.isAppRunning = [](const char*) { return !isLocked(); };
    asUser(ann, [&] {
        EXPECT_THAT(host.progress, ElementsAre(true));
        EXPECT_FALSE(isLocked());
        EXPECT_TRUE(KivoIsProductRunning("Corvane Painter"));
    });
}

}  // namespace

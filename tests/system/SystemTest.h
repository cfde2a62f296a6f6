#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "KivoCoreLib.h"
#include "support/Applications.h"
#include "support/Events.h"
#include "support/HelperLauncher.h"
#include "support/RootTest.h"

namespace support {

// What the library has told the host, and what the host answers, in this process. The callbacks lead here.
struct HostRecord {
    std::vector<int> progress;
    std::vector<std::string> migrationRequests;  // "ORVA 50.0.0 orvo 2 0": code, version, application, trigger, force
    std::vector<std::vector<std::string>> pluginInfoRefreshes;
    int refreshMessages = 0;
    int forcefulPrompts = 0;

    std::set<std::string> running;  // specifiers
    bool areEndpointsAvailable = true;
    KivoStatus forcefulPromptAnswer = CORVANE_KIVO::kSuccess;
};

// Drives the built library through its public header, on a machine with the sample applications and the sample
// configuration, the real helper, and nobody allowed to reach the internet.
//
// The library reads its root when it is loaded, so it is loaded only here, and a call binds to it when it is first
// made. A test therefore never takes the address of an exported function: a table of cases holds lambdas.
//
// The test's own process never starts the library. Each body runs in a process of its own, and so only the files
// tell the next body of what it did.
class SystemTest : public RootTest {
protected:
    using Body = std::function<void()>;

    static constexpr char kInstallerAgent[] = "Moroa";
    static constexpr char kSyncAgent[] = "SyncAgent";

    SystemTest();
    ~SystemTest() override;

    // Runs the body between KivoInit and KivoTerminate: as root for the installer agent, or as a user for any host.
    // The first of them runs the custom hook, unless the system database is there.
    void asRoot(const Body& body);
    void asUser(const platform::Account& user, const Body& body, const char* source = kSyncAgent);

    // The same in a process that stops each time it reaches the checkpoint `point`, where `whenStopped` acts, as
    // another process would meanwhile, before it goes on.
    void asUserStoppedAt(const std::string& point, const platform::Account& user, const Body& whenStopped,
                         const Body& body, const char* source = kSyncAgent);

    // The same without any start-up.
    static void inProcessOf(const platform::Account& account, const Body& body);

    // Runs the body after KivoInit in a process of the account, which the stop point kills there; later calls then
    // run to their end. A failure where the process ended otherwise.
    testing::AssertionResult killedAt(const std::string& point, const platform::Account& account, const char* source,
                                      const Body& body);

    // Runs the installer's custom hook as root.
    void runCustomHook();

    // KivoInit with `callbacks` and `sigraGuid`; it fills `configVersion`.
    KivoStatus init(const char* source);

    // The events that this process was sent, of one "event.type".
    std::vector<Event> events(const std::string& type) const;

    // A path below the machine's or a user's "Corvane/MORO" folder.
    static std::string systemMoro(const std::string& rest);
    static std::string userMoro(const platform::Account& user, const std::string& rest);

    // What a database file holds: one text for each row of the query, such as "1|7|Enabled".
    static std::vector<std::string> query(const std::string& database, const std::string& statement);

    // The machine's own copy of the bundle, which every user may read and a test may change.
    const std::string trevoLibrary = at("/opt/kivo/lib/TREVO.dylib");
    const std::string shippedConfig = at("/opt/kivo/Resources/LumoConfig.xml");

    const std::string localConfig = systemMoro("Configuration/LumoConfig/LumoConfigV2.xml");
    const std::string systemDB = systemMoro("Configuration/DB/MoroSys.db");
    static std::string userDB(const platform::Account& user) { return userMoro(user, "Configuration/DB/MORO.db"); }
    // What the helper placed for accounts, which it records itself beside the system database.
    const std::string helperRecord = systemMoro("Configuration/DB/HelperPlaced.db");

    HelperLauncher launcher;
    HostRecord host;
    CORVANE_KIVO::KivoInitCallback callbacks{};
    std::string sigraGuid;
    std::string configVersion;

private:
    void runLibrary(const platform::Account& user, const Body& body, const char* source, const Body& whenStopped);
    void loadLibrary() const;
    void setCallbacks();

    mutable std::mutex m_eventsMutex;  // the download thread sends events too
    std::vector<Event> m_events;
};

}  // namespace support

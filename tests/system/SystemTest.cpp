/*
 * Loads the built library into the test's process, leads its callbacks to the fixture's records
 * and runs test bodies as a chosen account in processes of their own. asRoot, asUser and
 * asUserStoppedAt meet in runLibrary, which puts init before the body and KivoTerminate after it,
 * and first runs the custom hook if the system database is absent. inProcessOf and killedAt go
 * round runLibrary, so they never run that hook. Callbacks that get no context find the fixture
 * through one global pointer, so only one fixture can be in use at a time.
 */
#include "system/SystemTest.h"

#include <dlfcn.h>
#include <sys/wait.h>

#include <csignal>
#include <stdexcept>

#include <sqlite3.h>

#include "support/ChildProcesses.h"

namespace support {

using namespace CORVANE_KIVO;

namespace {

// Only lambdas without captures convert to plain function pointers, so the callbacks reach the
// fixture through this. They use it unchecked, so it must be set before the library can call.
SystemTest* current = nullptr;

void forbidInternet(const platform::Account& account) {
    // The file is written under the account's own identity, which lasts until the function
    // returns.
    const platform::ScopedAccount asOwner(account);
    writeFile(account.home + "/Library/Preferences/Corvane/MORO/NoAccessInternet");
}

}  // namespace

SystemTest::SystemTest() {
    current = this;
    setApplications(sample::kApplications);
    for (const auto& account : {superuser, ann, bob})
        forbidInternet(account);
    setCallbacks();
    loadLibrary();
}

SystemTest::~SystemTest() {
    current = nullptr;
}

// The library seeks its companions beside the path that it was loaded by, even when that is a link.
void SystemTest::loadLibrary() const {
    // The companions are copies, so a test can change them without touching the build; the library
    // itself is only linked.
    writeFile(trevoLibrary, contentOf(builtFile("bundle/lib/TREVO.dylib")), 0755);
    writeFile(shippedConfig, contentOf(builtFile("bundle/Resources/LumoConfig.xml")));
    const auto library = makeLink(at("/opt/kivo/lib/libKivoCoreLib.so"), builtFile("bundle/lib/libKivoCoreLib.so"));
    if (!::dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL))
        throw std::runtime_error(::dlerror());
}

void SystemTest::setCallbacks() {
    callbacks.context = &host;
    // The context is cast back to HostRecord, so callbacks.context must go on pointing to one.
    callbacks.progress = [](void* context, KivoUpdateProgressEvent event, int percent) {
        EXPECT_EQ(event, KivoUpdateProgressEvent::Init);
        static_cast<HostRecord*>(context)->progress.push_back(percent);
    };
    callbacks.launchElevatedHelper = HelperLauncher::launch;
    callbacks.sendAnalytics = [](const char* json, bool) {
        const std::scoped_lock lock(current->m_eventsMutex);
        current->m_events.push_back(parseEvent(json));
    };
    callbacks.isAppRunning = [](const char* specifier) { return current->host.running.contains(specifier); };
    callbacks.sendRefreshMessage = [] {
        ++current->host.refreshMessages;
        return kSuccess;
    };
    // Each pointer becomes a std::string, so none of the four may be null.
    callbacks.sendPluginInfoRefreshMessage = [](const char* a, const char* b, const char* c, const char* d) {
        current->host.pluginInfoRefreshes.push_back({a, b, c, d});
    };
    callbacks.isEndpointAvailable = [](const char*) { return current->host.areEndpointsAvailable; };
    callbacks.triggerPhase1Migration = [](const char* code, const char* version, const char* application,
                                          MigrationTrigger trigger, bool force) {
        current->host.migrationRequests.push_back(std::string(code) + ' ' + version + ' ' + application + ' ' +
                                                  std::to_string(static_cast<int>(trigger)) + (force ? " 1" : " 0"));
    };
    callbacks.showForcefulPrompt = [] {
        ++current->host.forcefulPrompts;
        return current->host.forcefulPromptAnswer;
    };
}

void SystemTest::asRoot(const Body& body) {
    asUser(superuser, body, kInstallerAgent);
}

void SystemTest::asUser(const platform::Account& user, const Body& body, const char* source) {
    runLibrary(user, body, source, nullptr);
}

void SystemTest::asUserStoppedAt(const std::string& point, const platform::Account& user, const Body& whenStopped,
                                 const Body& body, const char* source) {
    describe("pause-at", point);
    runLibrary(user, body, source, whenStopped);
    // The point is cleared again, or the next process would stop there too.
    describe("pause-at", "nowhere");
}

void SystemTest::runLibrary(const platform::Account& user, const Body& body, const char* source,
                            const Body& whenStopped) {
    // The file is looked for each time, so a test that deletes the database gets the hook again.
    if (!exists(systemDB))
        runCustomHook();
    play(user);
    runAs(
        user,
        [&] {
            // A failed assertion leaves only the function it stands in. If init fails, the body
            // and KivoTerminate are skipped; if the body fails, KivoTerminate still runs.
            ASSERT_EQ(init(source), kSuccess);
            body();
            EXPECT_EQ(KivoTerminate(), kSuccess);
        },
        whenStopped);
}

void SystemTest::inProcessOf(const platform::Account& account, const Body& body) {
    play(account);
    runAs(account, body);
}

testing::AssertionResult SystemTest::killedAt(const std::string& point, const platform::Account& account,
                                              const char* source, const Body& body) {
    describe("stop-at", point);
    play(account);
    // The body is meant to be cut off, so no KivoTerminate follows it. If it does return, the
    // process ends by itself and the result is a failure.
    const int ended = waitStatusOf(account, [&] {
        ASSERT_EQ(init(source), kSuccess);
        body();
    });
    describe("stop-at", "nowhere");
    // The signal number means something only if a signal ended the process, so that is asked
    // first.
    if (WIFSIGNALED(ended) && WTERMSIG(ended) == SIGKILL)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "ended with " << ended;
}

void SystemTest::runCustomHook() {
    // Going through asRoot would lead back here without end, as the system database is not there
    // yet.
    inProcessOf(superuser, [&] {
        EXPECT_EQ(initDatabaseForCustomHook(1, &callbacks), kSuccess);
        EXPECT_EQ(KivoTerminate(), kSuccess);
    });
}

KivoStatus SystemTest::init(const char* source) {
    char version[kConfigVersionSize] = "";
    // The buffer starts as zeros, so text the library leaves alone compares as empty. Any message
    // fails the test, even beside a successful status.
    std::string errorText(kLongTextSize, '\0');
    const auto status =
        KivoInit("en_US", nullptr, source, "1.0", sigraGuid.c_str(), version, errorText.data(), &callbacks);
    configVersion = version;
    EXPECT_STREQ(errorText.c_str(), "");
    return status;
}

std::vector<Event> SystemTest::events(const std::string& type) const {
    const std::scoped_lock lock(m_eventsMutex);
    // The filter works on a copy, so the recorded events stay whole for the next question.
    auto found = m_events;
    std::erase_if(found, [&](Event& event) { return event["event.type"] != type; });
    return found;
}

std::string SystemTest::systemMoro(const std::string& rest) {
    return at("/Library/Application Support/Corvane/MORO/" + rest);
}

std::string SystemTest::userMoro(const platform::Account& user, const std::string& rest) {
    return user.home + "/Library/Application Support/Corvane/MORO/" + rest;
}

std::vector<std::string> SystemTest::query(const std::string& database, const std::string& statement) {
    // SQLite calls this once for each row. The values 77 and Disabled become "77|Disabled", a NULL
    // becomes empty text, and returning 0 asks for the next row.
    const auto addRow = [](void* rows, int count, char** values, char**) {
        auto& row = static_cast<std::vector<std::string>*>(rows)->emplace_back();
        for (int i = 0; i < count; ++i)
            row.append(i == 0 ? "" : "|").append(values[i] ? values[i] : "");
        return 0;
    };
    std::vector<std::string> rows;
    sqlite3* connection = nullptr;
    // Without the create flag a missing database is an error and is not made, which matters
    // because runLibrary takes the file's presence as a sign that the hook has run.
    sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    EXPECT_EQ(sqlite3_exec(connection, statement.c_str(), addRow, &rows, nullptr), SQLITE_OK)
        << sqlite3_errmsg(connection) << " in " << statement;
    sqlite3_close(connection);
    return rows;
}

}  // namespace support

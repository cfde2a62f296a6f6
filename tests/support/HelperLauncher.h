#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "KivoCoreLib.h"
#include "platform/FileDescriptor.h"
#include "support/ChildProcesses.h"

namespace support {

// Plays the host's elevation. A process that keeps the test's first user id starts the bundle's stand-in helper
// whenever the test or a forked part of it calls launch(), whatever user that part has become. The helpers are
// stopped with the launcher, and one that crashed or leaked fails the test.
//
// A test has at most one, made after its root is furnished and before it starts threads.
class HelperLauncher {
public:
    HelperLauncher();
    HelperLauncher(const HelperLauncher&) = delete;
    HelperLauncher& operator=(const HelperLauncher&) = delete;
    ~HelperLauncher();

    // The elevation callback. It notes the path, but always starts the helper that was built with the tests.
    static CORVANE_KIVO::KivoStatus launch(const char* helperPath, CORVANE_KIVO::ElevationRequestTypes type);

    // From now on launch() starts nothing and gives this status; with none it starts the helper again.
    void answerWith(std::optional<CORVANE_KIVO::KivoStatus> status);

    // Ends the running helper at once, which leaves its socket's file behind.
    void killHelper();

    // Stops the running helper where it is: it keeps its socket and its connections, and answers nothing.
    void stopHelper();

    // The calls of launch() in all processes of the test.
    int launchCount() const;
    std::string lastPath() const;
    CORVANE_KIVO::ElevationRequestTypes lastType() const;

private:
    struct Record;

    bool order(char command) const;

    Record* m_record;  // in memory that forked processes share
    platform::FileDescriptor m_orders;
    std::optional<ChildProcess> m_process;
};

}  // namespace support

#pragma once

#include <atomic>
#include <list>
#include <string>
#include <thread>

#include "platform/FileDescriptor.h"

namespace helper {

// The helper's socket below the root, and a thread for each client of it. Failures are std::system_error.
class Server {
public:
    Server();

    // Takes the socket's place, also from a helper that died. False when another helper serves there.
    bool listen();

    // Serves until "QuitServer", SIGTERM or SIGINT, or until the socket's file is gone, as it is with its root.
    // Requests that have arrived by then are still answered.
    void run();

private:
    class Client {
    public:
        Client(platform::FileDescriptor socket, const Server& server);
        ~Client();

        bool hasLeft() const { return m_hasLeft; }

    private:
        platform::FileDescriptor m_socket;
        std::atomic<bool> m_hasLeft = false;
        std::jthread m_thread;
    };

    bool becomeTheOnlyHelper();
    void quit() const;

    std::string m_path;
    platform::FileDescriptor m_lockedFolder;  // the socket's folder, locked for as long as this helper lives
    platform::FileDescriptor m_listener;
};

}  // namespace helper

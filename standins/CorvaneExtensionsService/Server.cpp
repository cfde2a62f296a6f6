#include "Server.h"

#include <poll.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <system_error>

#include "Connection.h"
#include "platform/Folders.h"
#include "platform/Root.h"
#include "privileged/HelperProtocol.h"

namespace helper {
namespace {

using namespace std::chrono_literals;
using platform::FileDescriptor;

// Longer than a helper that is quitting may need for its last batch.
constexpr auto kLongestWaitForPredecessor = 90s;
constexpr auto kPauseForPredecessor = 2ms;
constexpr int kMillisecondsBetweenRootChecks = 200;

void require(bool succeeded, const char* what) {
    if (!succeeded)
        throw std::system_error(errno, std::generic_category(), what);
}

// A new socket that `attach`, which is bind or connect, has tied to the path; none when that fails.
FileDescriptor socketAt(const std::string& path, decltype(::connect) attach) {
    sockaddr_un address{.sun_family = AF_UNIX};
    if (path.size() >= sizeof address.sun_path)
        throw std::system_error(ENAMETOOLONG, std::generic_category(), path);
    path.copy(address.sun_path, path.size());

    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (attach(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {};
    return socket;
}

sigset_t stopSignals() {
    sigset_t signals;
    ::sigemptyset(&signals);
    ::sigaddset(&signals, SIGTERM);
    ::sigaddset(&signals, SIGINT);
    return signals;
}

}  // namespace

Server::Client::Client(FileDescriptor socket, const Server& server)
    : m_socket(std::move(socket)), m_thread([this, &server] {
          serveConnection(m_socket.get(), [&] { server.quit(); });
          ::shutdown(m_socket.get(), SHUT_RDWR);
          m_hasLeft = true;
      }) {}

Server::Client::~Client() {
    ::shutdown(m_socket.get(), SHUT_RD);
}

// The signals are held back from the start, so that none ends the helper before it is ready to take it.
Server::Server() : m_path(platform::realPath(CORVANE_KIVO::helper_protocol::kSocketPath)) {
    const auto signals = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

bool Server::becomeTheOnlyHelper() {
    m_lockedFolder = FileDescriptor::open(platform::sharedTemporaryFolder(), O_RDONLY | O_DIRECTORY);
    require(static_cast<bool>(m_lockedFolder), "cannot open the socket's folder");

    const auto deadline = std::chrono::steady_clock::now() + kLongestWaitForPredecessor;
    while (::flock(m_lockedFolder.get(), LOCK_EX | LOCK_NB) != 0) {
        if (socketAt(m_path, ::connect))
            return false;
        require(std::chrono::steady_clock::now() < deadline, "another helper neither serves nor ends");
        std::this_thread::sleep_for(kPauseForPredecessor);
    }
    return true;
}

bool Server::listen() {
    if (!becomeTheOnlyHelper())
        return false;
    ::unlink(m_path.c_str());
    // Every user may connect.
    const auto mask = ::umask(0);
    m_listener = socketAt(m_path, ::bind);
    ::umask(mask);
    require(m_listener && ::listen(m_listener.get(), SOMAXCONN) == 0, "cannot listen at the socket");
    return true;
}

void Server::run() {
    const auto signals = stopSignals();
    const FileDescriptor stop(::signalfd(-1, &signals, SFD_CLOEXEC));
    std::array<pollfd, 2> events{{{m_listener.get(), POLLIN}, {stop.get(), POLLIN}}};
    const auto& [arrival, stopRequest] = events;

    std::list<Client> clients;
    while (stopRequest.revents == 0 && ::access(m_path.c_str(), F_OK) == 0) {
        ::poll(events.data(), events.size(), kMillisecondsBetweenRootChecks);
        clients.remove_if([](const Client& client) { return client.hasLeft(); });
        if (arrival.revents == 0)
            continue;
        if (FileDescriptor socket{::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC)})
            clients.emplace_back(std::move(socket), *this);
    }
    ::unlink(m_path.c_str());
    m_listener.close();
}

// The socket goes at once, so that a launch right after the answer does not take this helper for a living one.
void Server::quit() const {
    ::unlink(m_path.c_str());
    ::kill(::getpid(), SIGTERM);
}

}  // namespace helper

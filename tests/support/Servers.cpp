#include "support/Servers.h"

#include <poll.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <gtest/gtest.h>

#include "platform/BrokenPipes.h"
#include "platform/ChildProcess.h"
#include "platform/MachineDescription.h"
#include "platform/Root.h"
#include "support/Files.h"

namespace support {
namespace {

namespace Net = Poco::Net;

const std::string kTunnel = "HTTP/1.1 200 Connection established\r\n\r\n";
const Poco::Timespan kPollInterval(0, 20'000);

// Writes "<name>.pem" and "<name>.key" and returns the path without the suffix.
std::string certificate(const std::string& name, const std::vector<std::string>& options) {
    auto stem = platform::realPath("/tmp/" + name);
    std::vector<std::string> arguments{
        "req",         "-x509",   "-newkey",     "ec",   "-pkeyopt",   "ec_paramgen_curve:P-256", "-nodes", "-subj",
        "/CN=" + name, "-keyout", stem + ".key", "-out", stem + ".pem"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    if (!exists(stem + ".pem")) {
        EXPECT_EQ(platform::runProcess("/usr/bin/openssl", arguments).value().exitCode, 0);
    }
    return stem;
}

Net::Context::Ptr contextFor(Identity identity) {
    if (identity == Identity::Plain)
        return nullptr;
    const auto authority = certificate("authority", {});
    const auto description = platform::realPath(platform::MachineDescription::kPath);
    if (platform::MachineDescription().value("trusted-ca").empty())
        writeFile(description, contentOf(description) + "trusted-ca = /tmp/authority.pem\n");

    const std::string host = identity == Identity::WrongName ? "elsewhere.invalid" : "localhost";
    std::vector<std::string> options{"-addext", "subjectAltName=DNS:" + host};
    if (identity != Identity::Untrusted)
        options.insert(options.end(), {"-CA", authority + ".pem", "-CAkey", authority + ".key"});
    const auto stem = certificate(identity == Identity::Untrusted ? "stranger" : host, options);
    return Poco::makeAuto<Net::Context>(Net::Context::TLS_SERVER_USE, stem + ".key", stem + ".pem", "",
                                        Net::Context::VERIFY_NONE);
}

Net::ServerSocket listenOnLoopback(const Net::Context::Ptr& tls) {
    constexpr int kBacklog = 16;
    const Net::SocketAddress anyPort("127.0.0.1", 0);
    return tls ? Net::ServerSocket(Net::SecureServerSocket(anyPort, kBacklog, tls)) : Net::ServerSocket(anyPort);
}

std::string receive(Net::StreamSocket& socket) {
    std::array<char, 16384> block;
    return {block.data(), static_cast<size_t>(std::max(0, socket.receiveBytes(block.data(), block.size())))};
}

void send(Net::StreamSocket& socket, std::string_view bytes) {
    while (!bytes.empty())
        bytes.remove_prefix(static_cast<size_t>(socket.sendBytes(bytes.data(), static_cast<int>(bytes.size()))));
}

std::string receiveRequest(Net::StreamSocket& socket) {
    constexpr std::string_view kLength = "Content-Length:";
    std::string request;
    for (auto more = receive(socket); !more.empty(); more = receive(socket)) {
        request += more;
        const auto end = request.find("\r\n\r\n");
        const auto length = request.find(kLength);
        if (end != std::string::npos &&
            request.size() >= end + 4 + (length < end ? std::stoul(request.substr(length + kLength.size())) : 0))
            break;
    }
    return request;
}

void tunnel(Net::StreamSocket& client, const std::string& request) {
    const auto port = static_cast<Poco::UInt16>(std::stoi(request.substr(request.find(':') + 1)));
    Net::StreamSocket server(Net::SocketAddress("127.0.0.1", port));
    std::array<pollfd, 2> ends{{{client.impl()->sockfd(), POLLIN, 0}, {server.impl()->sockfd(), POLLIN, 0}}};
    while (::poll(ends.data(), ends.size(), -1) > 0) {
        const auto bytes = receive(ends[0].revents ? client : server);
        if (bytes.empty())
            return;
        send(ends[0].revents ? server : client, bytes);
    }
}

}  // namespace

std::string httpAnswer(int status, const std::string& body, const std::string& fields) {
    return "HTTP/1.1 " + std::to_string(status) +
           " Answer\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + fields + "\r\n" +
           body;
}

struct WebServer::State {
    State(Handler answering, Net::Context::Ptr context) : handler(std::move(answering)), tls(std::move(context)) {}

    void serve(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            try {
                if (listener.poll(kPollInterval, Net::Socket::SELECT_READ))
                    answer(listener.acceptConnection(), stop);
            } catch (const Poco::Exception&) {
                // A client may hang up at any point, as one that refuses the certificate does.
            }
        }
    }

    void answer(Net::StreamSocket socket, const std::stop_token& stop) {
        const auto request = receiveRequest(socket);
        if (request.empty())
            return;
        std::string bytes;
        {
            const std::lock_guard lock(mutex);
            requests.push_back(request);
            bytes = handler(request);
        }
        while (bytes == kStall && !stop.stop_requested() && !socket.poll(kPollInterval, Net::Socket::SELECT_READ)) {
        }
        if (bytes != kStall)
            send(socket, bytes);
        if (bytes == kTunnel)
            tunnel(socket, request);
    }

    Handler handler;
    Net::Context::Ptr tls;
    Net::ServerSocket listener = listenOnLoopback(tls);
    std::mutex mutex{};
    std::vector<std::string> requests{};
    std::jthread thread{[this](const std::stop_token& stop) {
        const platform::BrokenPipesIgnored noSignal;
        serve(stop);
    }};
};

WebServer::WebServer(Handler handler, Identity identity)
    : m_state(std::make_unique<State>(std::move(handler), contextFor(identity))) {}

WebServer::~WebServer() = default;

std::string WebServer::address() const {
    return (m_state->tls ? "https://localhost:" : "http://localhost:") +
           std::to_string(m_state->listener.address().port());
}

std::vector<std::string> WebServer::requests() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

void WebServer::awaitRequests(size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (requests().size() < count) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

ProxyServer::ProxyServer()
    : server(
          [](const std::string& request) {
              const bool isKnown =
                  request.find("Proxy-Authorization: Basic YW5uOnByb3h5LXNlY3JldA==\r\n") != std::string::npos;
              return isKnown ? kTunnel : httpAnswer(407, "who?", "Proxy-Authenticate: Basic realm=\"test\"\r\n");
          },
          Identity::Plain) {
    ::setenv("https_proxy", server.address().c_str(), 1);
}

ProxyServer::~ProxyServer() {
    ::unsetenv("https_proxy");
}

}  // namespace support

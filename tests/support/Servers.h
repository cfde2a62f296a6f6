// Real servers on loopback. Their threads do not survive a fork, so make them in the process that uses them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace support {

// Which certificate a server shows.
enum class Identity {
    Plain,      // none: it speaks HTTP
    Trusted,    // for "localhost", by an authority that the machine's description is made to trust
    WrongName,  // by the same authority, for another host
    Untrusted,  // for "localhost", signed by itself
};

// A whole answer; `fields` are lines that each end in "\r\n".
std::string httpAnswer(int status, const std::string& body = "", const std::string& fields = "");

// Given as an answer, it leaves the client waiting until that gives up or the server goes.
inline const std::string kStall = "stall";

class WebServer {
public:
    // Gets a whole request and gives the bytes to answer with. Calls take turns.
    using Handler = std::function<std::string(const std::string& request)>;

    explicit WebServer(Handler handler, Identity identity = Identity::Trusted);
    ~WebServer();

    // Such as "https://localhost:40123".
    std::string address() const;
    std::vector<std::string> requests() const;

    // Waits until that many requests have come.
    void awaitRequests(size_t count) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A proxy for HTTPS that tunnels only for the login "ann" with the password "proxy-secret". This process is made to
// use it for as long as it lives.
class ProxyServer {
public:
    ProxyServer();
    ~ProxyServer();

    const WebServer server;
};

}  // namespace support

// One HTTP/1.1 exchange on the calling thread, through the proxy that the environment names. Redirects are not
// followed, bodies are not inflated, and a challenge is answered only by a further exchange.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

// The ways of logging in that a proxy or a server offered and that are understood here.
struct HttpChallenge {
    bool isAnswerable() const { return schemes != 0; }
    bool needsAccountDomain() const;

    unsigned long schemes = 0;
};

struct HttpLogin {
    HttpChallenge challenge;
    std::string user;
    std::string password;
    std::string accountDomain;
};

struct HttpExchange {
    std::string url;
    std::string method;
    HttpFields headers;  // sent as they stand; only "Host" is added
    std::string_view body;
    std::chrono::seconds timeout{};  // for the whole exchange
    std::optional<HttpLogin> proxyLogin;
    std::optional<HttpLogin> serverLogin;
};

// Far above the largest answer that the back end sends; a longer body ends the exchange as TooLarge.
inline constexpr size_t kMaxHttpBodySize = 64 << 20;

enum class HttpOutcome { Answered, NotStarted, TimedOut, Cancelled, Failed, TooLarge };

enum class HttpErrorDomain {
    None,
    Connection,
    NameLookup,
    Protocol,
    Proxy,
    Tls,
    UnknownRoot,
    NoRoot,
    ExpiredCertificate,
    Other
};

struct HttpAnswer {
    HttpOutcome outcome = HttpOutcome::NotStarted;
    HttpErrorDomain errorDomain = HttpErrorDomain::None;
    int errorNumber = 0;
    int status = 0;      // that of a proxy which refuses a tunnel too
    HttpFields headers;  // a repeated field stands once, its values joined by ","
    std::string body;
    HttpChallenge challenge;
};

// Ends soon after another thread sets `cancelled`.
HttpAnswer performHttpExchange(const HttpExchange& exchange, const std::atomic<bool>& cancelled);

struct ProxyAddress {
    std::string host;
    int port = 0;
};

// The proxy for the scheme "http" or "https", without the login that its setting may hold.
std::optional<ProxyAddress> proxyFor(const std::string& scheme);

// The file of a certificate authority that this machine trusts beside the system's; empty when there is none.
std::string extraTrustedAuthority();

// The host from which this machine takes its remote configuration, when that is not the usual one.
std::string configHostOr(const std::string& usual);

}  // namespace platform

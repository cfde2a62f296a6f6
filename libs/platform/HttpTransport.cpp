/*
 * Performs one HTTP exchange with libcurl on the calling thread and turns its result into an
 * HttpAnswer. prepare() sets the options, run() drives the transfer in short waits so that a
 * cancel or the deadline is noticed, the two callbacks fill the answer meanwhile, and conclude()
 * settles its outcome. The remaining functions look up the proxy in the environment, and the
 * configured host and extra authority in the machine's description.
 */
#include "platform/HttpTransport.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <Poco/String.h>
#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include "platform/MachineDescription.h"
#include "platform/Root.h"

namespace platform {
namespace {

// The longest single wait in run(), and so about how late a cancel is noticed while the network is
// quiet.
constexpr int kCancelCheckMilliseconds = 50;
constexpr long kFirstErrorStatus = 400;
constexpr long kProxyChallengeStatus = 407;
constexpr unsigned long kKnownSchemes = CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM;

// Turns a C release function into a deleter type without state, so that a unique_ptr can own a
// curl handle.
template <auto release>
struct Releaser {
    void operator()(auto* handle) const { release(handle); }
};

// Anything but `count` makes curl end the transfer.
size_t takeBody(char* bytes, size_t, size_t count, void* answer) noexcept try {
    auto& taken = *static_cast<HttpAnswer*>(answer);
    // Written as a subtraction because the body never grows past the limit, so this cannot wrap,
    // whereas adding `count` to the size could.
    if (count > kMaxHttpBodySize - taken.body.size()) {
        // curl itself will only report a write error; this mark is how conclude() tells an
        // oversized body from other failures.
        taken.outcome = HttpOutcome::TooLarge;
        return 0;
    }
    taken.body.append(bytes, count);
    return count;
} catch (const std::bad_alloc&) {
    // An exception must not pass through curl's C code, so running out of memory ends the transfer
    // as a write error instead.
    return 0;
}

// curl hands over one complete header line per call, the status line and the closing blank line
// included; the latter has no colon and is passed over.
size_t takeHeaderLine(char* bytes, size_t, size_t count, void* answer) noexcept try {
    auto& fields = static_cast<HttpAnswer*>(answer)->headers;
    const std::string line(bytes, count);
    if (line.starts_with("HTTP/")) {
        fields.clear();  // those of a tunnel or of an interim answer
    } else if (const auto colon = line.find(':'); colon != std::string::npos) {
        const auto name = line.substr(0, colon);
        const auto value = Poco::trim(line.substr(colon + 1));
        const auto earlier =
            std::ranges::find_if(fields, [&](const auto& field) { return Poco::icompare(field.first, name) == 0; });
        // Names are compared without regard to case and the first spelling stays: "Via: a"
        // followed by "via: b" leaves Via with "a,b".
        if (earlier == fields.end())
            fields.emplace_back(name, value);
        else
            earlier->second += ',' + value;
    }
    return count;
} catch (const std::bad_alloc&) {
    return 0;
}

// Any verify result not listed, X509_V_OK included, gives the general Tls.
HttpErrorDomain certificateProblem(long verifyResult) {
    switch (verifyResult) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return HttpErrorDomain::UnknownRoot;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return HttpErrorDomain::NoRoot;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return HttpErrorDomain::ExpiredCertificate;
    default:
        return HttpErrorDomain::Tls;
    }
}

// Serves a single exchange: run() may follow only a prepare() that returned true. curl keeps plain
// pointers to m_answer, to the header list and to the exchange's body, so the object must not be
// moved after prepare(), and the exchange must outlive run().
class Transfer {
public:
    // False when the exchange is not one that can be sent.
    bool prepare(const HttpExchange& exchange) {
        // The handles are tested first because setHeaders() already uses one. A space or line
        // break in the method would split the request line.
        if (!m_easy || !m_multi || !setHeaders(exchange.headers) ||
            exchange.method.find_first_of(" \r\n") != std::string::npos)
            return false;
        set(CURLOPT_URL, exchange.url.c_str());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_CUSTOMREQUEST, exchange.method.c_str());
        set(CURLOPT_NOBODY, long{exchange.method == "HEAD"});
        set(CURLOPT_WRITEFUNCTION, takeBody);
        set(CURLOPT_WRITEDATA, &m_answer);
        set(CURLOPT_HEADERFUNCTION, takeHeaderLine);
        set(CURLOPT_HEADERDATA, &m_answer);
        // The size is given because the body may contain NUL bytes, and curl does not copy it.
        // Post fields alone would make the request a POST; the custom request set above keeps the
        // exchange's own method.
        if (!exchange.body.empty()) {
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.body.size()));
            set(CURLOPT_POSTFIELDS, exchange.body.data());
        }
        // The system's authorities stay trusted through their folder.
        if (const auto authority = extraTrustedAuthority(); !authority.empty())
            set(CURLOPT_CAINFO, authority.c_str());
        setLogin(exchange.proxyLogin, CURLOPT_PROXYAUTH, CURLOPT_PROXYUSERNAME, CURLOPT_PROXYPASSWORD);
        setLogin(exchange.serverLogin, CURLOPT_HTTPAUTH, CURLOPT_USERNAME, CURLOPT_PASSWORD);
        // Collects the result of every set() above, so one refused option is enough to keep the
        // exchange from being sent.
        return m_isPrepared;
    }

    HttpAnswer run(std::chrono::seconds timeout, const std::atomic<bool>& cancelled) && {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        ::curl_multi_add_handle(m_multi.get(), m_easy.get());
        while (true) {
            // Tested before the first perform, so that an exchange already cancelled, or with a
            // timeout of zero, sends nothing. Assigning a whole new answer drops the headers and
            // body received so far.
            if (cancelled || std::chrono::steady_clock::now() >= deadline) {
                m_answer = {cancelled ? HttpOutcome::Cancelled : HttpOutcome::TimedOut};
                break;
            }
            int count = 0;
            ::curl_multi_perform(m_multi.get(), &count);
            // Only one transfer is in the multi handle, so the first message is the end of this
            // one. Neither value that `count` receives is needed.
            if (const CURLMsg* ended = ::curl_multi_info_read(m_multi.get(), &count)) {
                conclude(ended->data.result);
                break;
            }
            ::curl_multi_poll(m_multi.get(), nullptr, 0, kCancelCheckMilliseconds, nullptr);
        }
        ::curl_multi_remove_handle(m_multi.get(), m_easy.get());
        return std::move(m_answer);
    }

private:
    void set(CURLoption option, auto value) {
        m_isPrepared &= ::curl_easy_setopt(m_easy.get(), option, value) == CURLE_OK;
    }

    // Only for items that curl reports as a long, since it writes through the pointer by the
    // item's own type. An item it cannot give stays 0.
    long info(CURLINFO what) const {
        long value = 0;
        ::curl_easy_getinfo(m_easy.get(), what, &value);
        return value;
    }

    bool addHeaderLine(const std::string& line) {
        // The explicit length of 3 keeps the NUL in the set; without it the view would end before
        // it. Any of the three would cut the line short or start another field.
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return false;
        curl_slist* longer = ::curl_slist_append(m_headers.get(), line.c_str());
        // Later appends return the same head, and a reset to the pointer already owned would free
        // the list. When an append fails, the old list stays intact and owned.
        if (longer && !m_headers)
            m_headers.reset(longer);
        return longer != nullptr;
    }

    bool setHeaders(const HttpFields& headers) {
        // A name without a value keeps curl from adding a field of its own.
        const bool isComplete =
            std::ranges::all_of(headers,
                                [&](const auto& field) { return addHeaderLine(field.first + ": " + field.second); }) &&
            addHeaderLine("Accept:") && addHeaderLine("Expect:") && addHeaderLine("Content-Type:");
        set(CURLOPT_HTTPHEADER, m_headers.get());
        return isComplete;
    }

    // curl copies these strings, so the temporary may go at once. Domain "CORP" and user "ann"
    // give "CORP\ann". The schemes are bits of the kind that conclude() puts into an answer's
    // challenge.
    void setLogin(const std::optional<HttpLogin>& login, CURLoption schemes, CURLoption user, CURLoption password) {
        if (!login)
            return;
        set(schemes, login->challenge.schemes);
        set(user, (login->accountDomain.empty() ? login->user : login->accountDomain + '\\' + login->user).c_str());
        set(password, login->password.c_str());
    }

    void conclude(CURLcode result) {
        if (m_answer.outcome == HttpOutcome::TooLarge) {
            m_answer = {HttpOutcome::TooLarge};
            return;
        }
        // Stays 0 without a tunnel. When a proxy refuses one, curl reports an error, yet the
        // caller needs the proxy's status: 407 to CONNECT becomes an answer with 407 and the
        // proxy's schemes, while a tunnel opened with 200 and a server's 401 gives 401 and the
        // server's schemes.
        const long tunnelStatus = info(CURLINFO_HTTP_CONNECTCODE);
        const bool isTunnelRefused = tunnelStatus >= kFirstErrorStatus;
        if (result == CURLE_OK || isTunnelRefused) {
            m_answer.outcome = HttpOutcome::Answered;
            m_answer.status = static_cast<int>(isTunnelRefused ? tunnelStatus : info(CURLINFO_RESPONSE_CODE));
            const auto offered =
                m_answer.status == kProxyChallengeStatus ? CURLINFO_PROXYAUTH_AVAIL : CURLINFO_HTTPAUTH_AVAIL;
            // Schemes that this code has no login for are dropped: an offer of Negotiate and NTLM
            // leaves NTLM.
            m_answer.challenge.schemes = static_cast<unsigned long>(info(offered)) & kKnownSchemes;
        } else if (result == CURLE_GOT_NOTHING) {
            // A server that closes without sending a byte counts as having answered, with the
            // remaining members at their defaults.
            m_answer = {HttpOutcome::Answered};
        } else if (result == CURLE_OPERATION_TIMEDOUT) {
            m_answer = {HttpOutcome::TimedOut};
        } else {
            // An address that curl cannot parse never reached the network, hence NotStarted; both
            // outcomes carry the domain and curl's own code.
            const bool isIllFormed = result == CURLE_URL_MALFORMAT;
            m_answer = {isIllFormed ? HttpOutcome::NotStarted : HttpOutcome::Failed, domainOf(result), result};
        }
    }

    HttpErrorDomain domainOf(CURLcode result) const {
        switch (result) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return HttpErrorDomain::Connection;
        case CURLE_COULDNT_RESOLVE_HOST:
            return HttpErrorDomain::NameLookup;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_PROXY:
            return HttpErrorDomain::Proxy;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_PARTIAL_FILE:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpErrorDomain::Protocol;
        case CURLE_PEER_FAILED_VERIFICATION:
            return certificateProblem(info(CURLINFO_SSL_VERIFYRESULT));
        case CURLE_SSL_CONNECT_ERROR:
            return HttpErrorDomain::Tls;
        default:
            return HttpErrorDomain::Other;
        }
    }

    // Members are destroyed from the last to the first, so both handles are gone before the header
    // list and the answer that they point to.
    HttpAnswer m_answer;
    std::unique_ptr<curl_slist, Releaser<::curl_slist_free_all>> m_headers;
    std::unique_ptr<CURL, Releaser<::curl_easy_cleanup>> m_easy{::curl_easy_init()};
    std::unique_ptr<CURLM, Releaser<::curl_multi_cleanup>> m_multi{::curl_multi_init()};
    bool m_isPrepared = true;
};

std::string partOf(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    ::curl_url_get(url, which, &text, 0);
    // Frees curl's text after the returned string has been made from it; a part that the address
    // lacks leaves null and gives "".
    const std::unique_ptr<char, Releaser<::curl_free>> owned(text);
    return text ? text : "";
}

}  // namespace

// One NTLM bit is enough, even when Basic or Digest is offered beside it.
bool HttpChallenge::needsAccountDomain() const {
    return (schemes & CURLAUTH_NTLM) != 0;
}

HttpAnswer performHttpExchange(const HttpExchange& exchange, const std::atomic<bool>& cancelled) {
    Transfer transfer;
    return transfer.prepare(exchange) ? std::move(transfer).run(exchange.timeout, cancelled) : HttpAnswer();
}

std::optional<ProxyAddress> proxyFor(const std::string& scheme) {
    // The same variables, in the same order, that the exchange itself follows.
    const char* setting = std::getenv((scheme + "_proxy").c_str());
    // The first variable that is set wins. For plain http the first entry merely repeats
    // "all_proxy", so HTTP_PROXY is not read, just as curl ignores it.
    for (const char* name : {scheme == "https" ? "HTTPS_PROXY" : "all_proxy", "all_proxy", "ALL_PROXY"})
        setting = setting ? setting : std::getenv(name);

    const std::unique_ptr<CURLU, Releaser<::curl_url_cleanup>> url(::curl_url());
    if (!setting ||
        ::curl_url_set(url.get(), CURLUPART_URL, setting, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    // "proxy:3128" gives port 3128; a setting without a port gives 0, as no default is filled in.
    return ProxyAddress{partOf(url.get(), CURLUPART_HOST), std::atoi(partOf(url.get(), CURLUPART_PORT).c_str())};
}

std::string configHostOr(const std::string& usual) {
    const auto host = MachineDescription().value("config-host");
    return host.empty() ? usual : host;
}

std::string extraTrustedAuthority() {
    const auto path = MachineDescription().value("trusted-ca");
    // An empty path is passed on as it is, because prepare() takes it to mean that there is no
    // extra authority.
    return path.empty() ? path : realPath(path);
}

}  // namespace platform

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "NestoUtils/system/NativeThread.h"

namespace nesto {
class Logger;
}

namespace platform {
struct HttpAnswer;
}  // namespace platform

namespace NestoUtils {

using HTTPHeaders = std::map<std::string, std::string>;

struct HTTPRequest {
    std::string address;  // scheme and host
    std::string path;     // appended as it stands
    std::string method;
    HTTPHeaders headers;
    std::string body;  // sent only with "PUT" and "POST"
    int timeout = 0;   // seconds, for each attempt
    int port = 0;      // 0 leaves it out
    bool compression = false;
};

// The result of a send: one of these, or an HTTP status from 400 to 599 other than 407.
using HTTPConnectorResponse = std::int32_t;

inline constexpr HTTPConnectorResponse kHttpSuccess = 0;
inline constexpr HTTPConnectorResponse kHttpTimedOut = 2;
inline constexpr HTTPConnectorResponse kHttpInvalidArguments = 4;
inline constexpr HTTPConnectorResponse kHttpAborted = 5;  // not started, cancelled, or an unanswerable challenge
inline constexpr HTTPConnectorResponse kHttpConnectionError = 65;
inline constexpr HTTPConnectorResponse kHttpNameLookupError = 66;
inline constexpr HTTPConnectorResponse kHttpProtocolError = 68;
inline constexpr HTTPConnectorResponse kHttpConfigurationError = 69;
inline constexpr HTTPConnectorResponse kHttpOtherError = 70;
inline constexpr HTTPConnectorResponse kHttpAnswerTooLarge = 71;  // its body, raw or inflated, passes the limit
inline constexpr HTTPConnectorResponse kHttpUnknownRootCertificate = 97;
inline constexpr HTTPConnectorResponse kHttpNoRootCertificate = 98;
inline constexpr HTTPConnectorResponse kHttpCertificateExpired = 99;
inline constexpr HTTPConnectorResponse kHttpProxyLoginRequired = 190;
inline constexpr HTTPConnectorResponse kHttpProxyLoginFailed = 191;
inline constexpr HTTPConnectorResponse kHttpUnauthorized = 401;
inline constexpr HTTPConnectorResponse kHttpTooManyRequests = 429;

// The platform's own account of a failed transfer.
struct HTTPStreamError {
    std::int64_t domain = 0;
    std::int32_t error = 0;
};

struct HTTPConnectorErrorStruct {
    HTTPConnectorResponse result = kHttpSuccess;
    bool isExtendedCodeSet = false;
    HTTPStreamError extendedCode;
};

// Sends one request at a time, answers a proxy's challenge and then the server's, and inflates a gzip body when the
// request asked for one. It does not follow redirects. The "Authorization" and "x-api-key" fields are never logged.
class HTTPConnector {
public:
    using Callback = void (*)(HTTPConnectorResponse result, const HTTPHeaders* headers, const std::string& body,
                              void* context);
    using DetailedCallback = void (*)(HTTPConnectorErrorStruct result, const HTTPHeaders* headers,
                                      const std::string& body, void* context, void* user);

    HTTPConnector() = default;
    HTTPConnector(const HTTPConnector&) = delete;
    HTTPConnector& operator=(const HTTPConnector&) = delete;
    // Cancels an asynchronous send that still runs, and waits for it.
    ~HTTPConnector();

    void setLogger(nesto::Logger* logger) { m_logger = logger; }

    // An empty user name is refused. A name may begin with an account domain and a backslash.
    bool setProxyCredentials(const std::string& user, const std::string& password);
    bool setAuthCredentials(const std::string& user, const std::string& password);

    // The answer's fields are written over those in `headers`, which may be null. Without an answer both stay.
    HTTPConnectorResponse sendHTTPRequest(const HTTPRequest& request, HTTPHeaders* headers, std::string& body);

    // Sends on a thread of its own, on which the callback runs. Start, cancel and wait belong to one thread.
    HTTPConnectorResponse sendHTTPRequestAsync(const HTTPRequest& request, void* context, Callback callback);
    HTTPConnectorResponse sendHTTPRequestAsync(const HTTPRequest& request, void* context, DetailedCallback callback,
                                               void* user);
    void cancelCurrentRequest();
    int waitForAsyncFinish();

    // Neither the status of the last answer nor the last stream error is ever cleared.
    std::int64_t getHTTPResponseCode() const { return m_httpStatus; }
    bool isExtendedCodeSet() const { return m_isExtendedCodeSet; }
    HTTPStreamError getExtendedCode() const { return m_extendedCode; }

    // Names the latest attempt; empty before the first and after a cancel.
    std::string getCancelPortGUID() const;

    void logRequest(const HTTPRequest& request) const;
    void logResponse(const HTTPRequest& request, const HTTPHeaders* headers) const;

    static std::string getUserAgent(const std::string& name);

    // Splits a URL into the address, port and path of a request that can be sent. Always true.
    static bool FillHttpRequestFromUrl(const std::string& url, HTTPRequest& request);
    static std::string AddQueryParamsToUrl(const std::string& url,
                                           const std::multimap<std::string, std::string>& parameters);

private:
    struct Credentials {
        std::string user;
        std::string password;
    };
    struct Send;
    using Delivery = std::function<void(HTTPConnectorResponse, const HTTPHeaders&, const std::string&)>;

    HTTPConnectorResponse answerProxyChallenge(Send& send);
    bool applyAuthenticationCredentials(Send& send, bool isForProxy) const;
    HTTPConnectorResponse performHTTPRequest(Send& send);
    HTTPConnectorResponse readAnswer(platform::HttpAnswer& answer, Send& send);
    void readHeaders(const platform::HttpAnswer& answer, HTTPHeaders& headers) const;
    bool readBody(platform::HttpAnswer& answer, Send& send) const;
    void keepStreamError(const platform::HttpAnswer& answer);
    void logProxySettings() const;
    HTTPConnectorResponse startWorker(const HTTPRequest& request, Delivery deliver);
    bool isInProgress() const;
    void setInProgress(bool isInProgress);

    nesto::Logger* m_logger = nullptr;
    Credentials m_proxyCredentials;
    Credentials m_authCredentials;
    std::int64_t m_httpStatus = 0;
    bool m_isExtendedCodeSet = false;
    HTTPStreamError m_extendedCode;

    NativeThread m_worker{false};
    std::function<void()> m_work;
    std::atomic<bool> m_isCancelled = false;
    mutable std::mutex m_mutex;  // guards the two below
    bool m_isInProgress = false;
    std::string m_cancelPortGuid;
};

}  // namespace NestoUtils

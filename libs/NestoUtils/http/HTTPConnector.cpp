#include "NestoUtils/http/HTTPConnector.h"

#include <algorithm>

#include <Poco/NumberFormatter.h>
#include <Poco/String.h>

#include "NestoUtils/LogSink.h"
#include "NestoUtils/text/Gunzip.h"
#include "NestoUtils/text/StringUtils.h"
#include "NestoUtils/text/URLUtils.h"
#include "platform/HttpTransport.h"
#include "platform/System.h"

namespace NestoUtils {
namespace {

using platform::HttpErrorDomain;
using platform::HttpOutcome;

constexpr Reporter kLog("HTTPConnector");
constexpr int kProxyChallengeStatus = 407;
constexpr int kFirstErrorStatus = 400;
constexpr int kLastErrorStatus = 599;

std::string urlOf(const HTTPRequest& request) {
    return request.address + (request.port == 0 ? "" : ':' + std::to_string(request.port)) + request.path;
}

bool isSendable(const HTTPRequest& request) {
    return !request.address.empty() && !request.method.empty();
}

bool asksForGzip(const platform::HttpFields& fields) {
    return std::ranges::any_of(fields, [](const auto& field) {
        return Poco::icompare(field.first, "Accept-Encoding") == 0 && field.second.find("gzip") != std::string::npos;
    });
}

bool isAscii(const std::string& text) {
    return std::ranges::all_of(text, [](char byte) { return Poco::Ascii::properties(byte) != 0; });
}

void addHTTPHeader(platform::HttpFields& fields, const std::string& name, const std::string& value) {
    if (name.empty() || value.empty())
        return;
    std::erase_if(fields, [&](const auto& field) { return Poco::icompare(field.first, name) == 0; });
    fields.emplace_back(name, value);
}

void addHTTPHeaders(platform::HttpFields& fields, const HTTPRequest& request) {
    const platform::HttpFields defaults{{"User-Agent", "Ostrel"},
                                        {"Content-Type", "text/xml; charset=utf-8"},
                                        {"Connection", "close"},
                                        {"Accept-Encoding", request.compression ? "compress, gzip" : ""}};
    for (const auto& [name, value] : defaults) {
        if (!request.headers.contains(name))
            addHTTPHeader(fields, name, value);
    }
    for (const auto& [name, value] : request.headers)
        addHTTPHeader(fields, name, value);
}

platform::HttpExchange exchangeFor(const HTTPRequest& request) {
    platform::HttpExchange exchange{
        .url = urlOf(request), .method = request.method, .timeout = std::chrono::seconds(request.timeout)};
    addHTTPHeaders(exchange.headers, request);
    if ((request.method == "PUT" || request.method == "POST") && !request.body.empty()) {
        // Services have always received the length padded to five characters.
        addHTTPHeader(exchange.headers, "Content-Length", Poco::NumberFormatter::format(request.body.size(), 5));
        exchange.body = request.body;
    }
    return exchange;
}

HTTPConnectorResponse resultOf(HttpErrorDomain domain) {
    switch (domain) {
    case HttpErrorDomain::Connection:
        return kHttpConnectionError;
    case HttpErrorDomain::NameLookup:
        return kHttpNameLookupError;
    case HttpErrorDomain::Protocol:
        return kHttpProtocolError;
    case HttpErrorDomain::Proxy:
        return kHttpConfigurationError;
    case HttpErrorDomain::UnknownRoot:
        return kHttpUnknownRootCertificate;
    case HttpErrorDomain::NoRoot:
        return kHttpNoRootCertificate;
    case HttpErrorDomain::ExpiredCertificate:
        return kHttpCertificateExpired;
    default:
        return kHttpOtherError;
    }
}

std::string listOf(const HTTPHeaders& headers) {
    std::string list;
    for (const auto& [name, value] : headers)
        list.append(name).append(" : ").append(value).append("\n");
    return list;
}

}  // namespace

// What lasts through the attempts of one send.
struct HTTPConnector::Send {
    platform::HttpExchange exchange;
    HTTPHeaders* headers;
    std::string& body;
    platform::HttpChallenge challenge;  // of the latest answer
};

HTTPConnector::~HTTPConnector() {
    cancelCurrentRequest();
    waitForAsyncFinish();
}

bool HTTPConnector::setProxyCredentials(const std::string& user, const std::string& password) {
    if (user.empty())
        kLog.trace(m_logger, "Empty userName while setting proxy credentials for HTTP request");
    else
        m_proxyCredentials = {user, password};
    return !user.empty();
}

bool HTTPConnector::setAuthCredentials(const std::string& user, const std::string& password) {
    if (!user.empty())
        m_authCredentials = {user, password};
    return !user.empty();
}

HTTPConnectorResponse HTTPConnector::sendHTTPRequest(const HTTPRequest& request, HTTPHeaders* headers,
                                                     std::string& body) {
    if (!isSendable(request)) {
        kLog.error(m_logger, "Invalid arguments to SendHTTPRequest");
        return kHttpInvalidArguments;
    }
    logRequest(request);
    Send send{exchangeFor(request), headers, body};
    auto result = performHTTPRequest(send);
    if (result == kHttpProxyLoginRequired)
        result = answerProxyChallenge(send);
    logResponse(request, headers);
    return result;
}

// Some ways of logging in take two passes. A server's challenge is answered only behind a proxy's.
HTTPConnectorResponse HTTPConnector::answerProxyChallenge(Send& send) {
    const auto attemptWithLogin = [&](bool isForProxy) {
        send.body.clear();
        if (isForProxy && send.headers)
            send.headers->clear();
        return applyAuthenticationCredentials(send, isForProxy) ? performHTTPRequest(send) : kHttpAborted;
    };

    auto result = attemptWithLogin(true);
    if (result == kHttpUnauthorized)
        return attemptWithLogin(false);
    if (result == kHttpProxyLoginRequired && !m_proxyCredentials.user.empty()) {
        result = attemptWithLogin(true);
        if (result == kHttpUnauthorized)
            result = attemptWithLogin(false);
    }
    return result == kHttpProxyLoginRequired ? kHttpProxyLoginFailed : result;
}

bool HTTPConnector::applyAuthenticationCredentials(Send& send, bool isForProxy) const {
    if (!send.challenge.isAnswerable()) {
        kLog.error(m_logger, "Failed to create authentication object from response in applyAuthenticationCredentials");
        return false;
    }
    const auto& [user, password] = isForProxy ? m_proxyCredentials : m_authCredentials;
    platform::HttpLogin login{send.challenge, user, password};
    if (const auto backslash = user.find('\\'); backslash != std::string::npos) {
        login.user = user.substr(backslash + 1);
        if (send.challenge.needsAccountDomain())
            login.accountDomain = user.substr(0, backslash);
    }
    (isForProxy ? send.exchange.proxyLogin : send.exchange.serverLogin) = std::move(login);
    return true;
}

HTTPConnectorResponse HTTPConnector::performHTTPRequest(Send& send) {
    {
        const std::lock_guard lock(m_mutex);
        m_cancelPortGuid = StringUtils::GUIDString();
    }
    kLog.debug(m_logger, "URL: %s", send.exchange.url.c_str());
    logProxySettings();

    auto answer = platform::performHttpExchange(send.exchange, m_isCancelled);
    keepStreamError(answer);
    if (answer.outcome == HttpOutcome::NotStarted)
        return kHttpAborted;
    kLog.debug(m_logger, "HTTP stream status received: %d.", static_cast<int>(answer.outcome));

    if (answer.outcome == HttpOutcome::Answered)
        return readAnswer(answer, send);
    if (answer.outcome == HttpOutcome::TooLarge) {
        kLog.error(m_logger, "The response is larger than %zu bytes", platform::kMaxHttpBodySize);
        return kHttpAnswerTooLarge;
    }
    if (answer.outcome == HttpOutcome::Failed) {
        kLog.error(m_logger, "Stream error: %d, %d", static_cast<int>(answer.errorDomain), answer.errorNumber);
        return resultOf(answer.errorDomain);
    }
    return answer.outcome == HttpOutcome::TimedOut ? kHttpTimedOut : kHttpAborted;
}

void HTTPConnector::keepStreamError(const platform::HttpAnswer& answer) {
    if (answer.errorNumber == 0)
        return;
    m_isExtendedCodeSet = true;
    m_extendedCode = {static_cast<std::int64_t>(answer.errorDomain), answer.errorNumber};
}

HTTPConnectorResponse HTTPConnector::readAnswer(platform::HttpAnswer& answer, Send& send) {
    if (answer.status == 0) {
        kLog.error(m_logger, "Unable to get Response Header properties");
        return kHttpProtocolError;
    }
    m_httpStatus = answer.status;
    send.challenge = answer.challenge;
    kLog.info(m_logger, "HTTP status code received: %d.", answer.status);

    auto result = kHttpSuccess;
    if (answer.status == kProxyChallengeStatus) {
        kLog.error(m_logger, "HTTP Request Status code received: 407. The proxy requires authentication.");
        result = kHttpProxyLoginRequired;
    } else if (answer.status >= kFirstErrorStatus && answer.status <= kLastErrorStatus) {
        kLog.error(m_logger, "received response code %d", answer.status);
        result = answer.status;
    }
    if (send.headers)
        readHeaders(answer, *send.headers);
    return readBody(answer, send) ? result : kHttpAnswerTooLarge;
}

void HTTPConnector::readHeaders(const platform::HttpAnswer& answer, HTTPHeaders& headers) const {
    kLog.debug(m_logger, "Reading HTTP response header...");
    if (answer.headers.empty())
        kLog.error(m_logger, "Response Header count is 0.");
    for (int index = 0; const auto& [name, value] : answer.headers) {
        if (isAscii(name) && isAscii(value))
            headers[name] = value;
        else
            kLog.warn(m_logger, "Unable to get HTTP response header key and value at index %d", index);
        ++index;
    }
}

// False when the body inflates past the limit. A body that is not what its header says stays as it came.
bool HTTPConnector::readBody(platform::HttpAnswer& answer, Send& send) const {
    kLog.debug(m_logger, "Reading HTTP response message...");
    if (answer.body.empty()) {
        kLog.error(m_logger, "Response message is empty");
        return true;
    }
    send.body = std::move(answer.body);

    if (!send.headers || !asksForGzip(send.exchange.headers))
        return true;
    const auto encoding = send.headers->find("Content-Encoding");
    if (encoding == send.headers->end() || encoding->second.find("gzip") == std::string::npos)
        return true;
    auto error = StringUtils::GunzipError::Corrupt;
    if (auto inflated = StringUtils::GunzipString(send.body, StringUtils::kMaxInflatedSize, &error)) {
        send.body = std::move(*inflated);
        return true;
    }
    if (error != StringUtils::GunzipError::TooLarge) {
        kLog.warn(m_logger, "Some error occured in unzip");
        return true;
    }
    kLog.error(m_logger, "The response inflates to more than %zu bytes", StringUtils::kMaxInflatedSize);
    return false;
}

void HTTPConnector::logProxySettings() const {
    bool isAnySet = false;
    for (const char* scheme : {"http", "https"}) {
        const auto proxy = platform::proxyFor(scheme);
        if (!proxy)
            continue;
        isAnySet = true;
        kLog.info(m_logger, "Proxy Detected - Direct (%s)", scheme);
        if (!proxy->host.empty() && proxy->port != 0)
            kLog.info(m_logger, "Proxy URL: %s:%d", proxy->host.c_str(), proxy->port);
    }
    if (!isAnySet)
        kLog.info(m_logger, "No default proxy present on machine");
}

void HTTPConnector::logRequest(const HTTPRequest& request) const {
    auto shown = request.headers;
    std::erase_if(shown, [](const auto& field) {
        const auto name = StringUtils::ToLower(field.first);
        return name == "authorization" || name == "x-api-key";
    });
    kLog.info(
        m_logger,
        "Sending HTTP request message: Method: %s || URL: %s || Timeout: %d || Compression: %s || Request headers: %s",
        request.method.c_str(), urlOf(request).c_str(), request.timeout, request.compression ? "true" : "false",
        listOf(shown).c_str());
}

void HTTPConnector::logResponse(const HTTPRequest& request, const HTTPHeaders* headers) const {
    kLog.info(m_logger, "Received HTTP response:\nURL = %s\nResponse code = %d\nResponse headers:\n%s",
              urlOf(request).c_str(), static_cast<int>(m_httpStatus), headers ? listOf(*headers).c_str() : "");
}

HTTPConnectorResponse HTTPConnector::sendHTTPRequestAsync(const HTTPRequest& request, void* context,
                                                          Callback callback) {
    return startWorker(request, [=](HTTPConnectorResponse result, const HTTPHeaders& headers, const std::string& body) {
        if (callback)
            callback(result, &headers, body, context);
    });
}

HTTPConnectorResponse HTTPConnector::sendHTTPRequestAsync(const HTTPRequest& request, void* context,
                                                          DetailedCallback callback, void* user) {
    const auto started = startWorker(
        request, [=, this](HTTPConnectorResponse result, const HTTPHeaders& headers, const std::string& body) {
            if (callback)
                callback({result, m_isExtendedCodeSet, m_extendedCode}, &headers, body, context, user);
        });
    if (started == kHttpAborted && callback)
        callback({kHttpAborted}, nullptr, "", context, user);
    return started;
}

HTTPConnectorResponse HTTPConnector::startWorker(const HTTPRequest& request, Delivery deliver) {
    if (isInProgress()) {
        kLog.error(m_logger, "SendHTTPRequestAsync: Another async request already in progress ");
        return kHttpInvalidArguments;
    }
    if (!isSendable(request)) {
        kLog.error(m_logger, "SendHTTPRequestAsync: Invalid arguments");
        return kHttpInvalidArguments;
    }

    waitForAsyncFinish();
    m_work = [this, request, deliver = std::move(deliver)] {
        HTTPHeaders headers;
        std::string body;
        const auto result = sendHTTPRequest(request, &headers, body);
        deliver(result, headers, body);
        setInProgress(false);
    };
    setInProgress(true);
    if (m_worker.createNativeThread([](void* self) { static_cast<HTTPConnector*>(self)->m_work(); }, this))
        return kHttpSuccess;
    setInProgress(false);
    kLog.error(m_logger, "SendHTTPRequestAsync: Failed in thread creation");
    return kHttpAborted;
}

bool HTTPConnector::isInProgress() const {
    const std::lock_guard lock(m_mutex);
    return m_isInProgress;
}

void HTTPConnector::setInProgress(bool isInProgress) {
    const std::lock_guard lock(m_mutex);
    m_isInProgress = isInProgress;
    m_isCancelled = false;
}

void HTTPConnector::cancelCurrentRequest() {
    const std::lock_guard lock(m_mutex);
    if (!m_isInProgress)
        return;
    m_isCancelled = true;
    m_cancelPortGuid.clear();
}

int HTTPConnector::waitForAsyncFinish() {
    int error = 0;
    if (m_worker.getHandle())
        m_worker.waitForFinish(&error, false);
    return error;
}

std::string HTTPConnector::getCancelPortGUID() const {
    const std::lock_guard lock(m_mutex);
    return m_cancelPortGuid;
}

std::string HTTPConnector::getUserAgent(const std::string& name) {
    const auto version = platform::osVersion();
    return name + "/5.2.0.1/Mac-" + std::to_string(version.major) + '.' + std::to_string(version.minor);
}

bool HTTPConnector::FillHttpRequestFromUrl(const std::string& url, HTTPRequest& request) {
    constexpr std::string_view kSchemeEnd = "://";
    constexpr int kHttpPort = 80;
    constexpr int kHttpsPort = 443;

    const auto schemeEnd = url.find(kSchemeEnd);
    const auto hostStart = schemeEnd == std::string::npos ? 0 : schemeEnd + kSchemeEnd.size();
    const auto pathStart = std::min(url.find_first_of("/?", hostStart), url.size());
    request.address = url.substr(0, pathStart);
    request.path = url.substr(pathStart);
    request.port = url.starts_with("https://") ? kHttpsPort : kHttpPort;
    if (const auto colon = request.address.find_last_of(":]");
        colon != std::string::npos && colon >= hostStart && url[colon] == ':') {
        request.port = StringUtils::NativeStringToInt(request.address.substr(colon + 1));
        request.address.resize(colon);
    }
    return true;
}

std::string HTTPConnector::AddQueryParamsToUrl(const std::string& url,
                                               const std::multimap<std::string, std::string>& parameters) {
    return URLUtils::addQueryParamsToUrl(url, parameters);
}

}  // namespace NestoUtils

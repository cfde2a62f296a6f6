#include "network/NetworkManager.h"

#include <algorithm>
#include <sstream>

#include <Poco/URI.h>

#include "KivoSettings.h"
#include "analytics/KivoAnalytics.h"
#include "foundation/Identity.h"
#include "foundation/Log.h"
#include "foundation/text/StringUtil.h"
#include "platform/System.h"

namespace CORVANE_KIVO {
namespace {

using NestoUtils::HTTPHeaders;
using NestoUtils::HTTPRequest;

constexpr int kTimeoutSeconds = 120;
constexpr int kUsualWaitSeconds = 2;
constexpr auto kLinksLifetime = std::chrono::hours(24);
constexpr char kBearer[] = "Bearer ";
constexpr char kDiscoveryPath[] = "/";

std::string valueOf(const std::map<std::string, std::string>& entries, const std::string& name) {
    const auto found = entries.find(name);
    return found == entries.end() ? "" : found->second;
}

// The first value under one of the names, as written or in lower case.
std::string parseResponseHeader(const HTTPHeaders& headers, std::initializer_list<std::string> names) {
    for (const auto& name : names) {
        for (const auto& spelling : {name, utils::CStringUtil::toLower(name)}) {
            if (auto value = valueOf(headers, spelling); !value.empty())
                return value;
        }
    }
    return {};
}

std::string withoutPunctuation(std::string text) {
    std::erase_if(text,
                  [](char character) { return std::string_view("<>,\"").find(character) != std::string_view::npos; });
    return text;
}

// The service separates its entries by ",<" without a blank.
EndpointLinks parseLinks(const std::string& text) {
    constexpr std::string_view kRelation = "rel=";
    EndpointLinks links;
    size_t start = 0;
    for (auto relation = text.find(kRelation); relation != std::string::npos;
         relation = text.find(kRelation, relation + kRelation.size())) {
        const auto address = text.substr(start, text.find(';', start) - start);
        const auto nameStart = relation + kRelation.size();
        start = std::min(text.find(",<", relation), text.size());
        links[withoutPunctuation(text.substr(nameStart, start - nameStart))] = withoutPunctuation(address);
    }
    return links;
}

std::string encodeQueryValue(const std::string& value) {
    std::string encoded;
    Poco::URI::encode(value, "!#$&'()*+,/:;=?@[]", encoded);
    return encoded;
}

HTTPRequest makeRequest(const char* method, std::string address, std::string path, HTTPHeaders headers = {}) {
    headers["x-api-key"] = settings::kClientKey;
    headers["User-Agent"] = CUtility::getUserAgentValue();
    return {std::move(address), std::move(path), method, std::move(headers), "", kTimeoutSeconds};
}

KivoStatus statusOf(NestoUtils::HTTPConnectorResponse result) {
    switch (result) {
    case NestoUtils::kHttpTimedOut:
        return kErrNetworkTimedOut;
    case NestoUtils::kHttpConnectionError:
        return kErrNoNetwork;
    case NestoUtils::kHttpTooManyRequests:
        return kErrTooManyRequests;
    case NestoUtils::kHttpAnswerTooLarge:
        return kErrAnswerTooLarge;
    default:
        return kErrNetworkFailed;
    }
}

void reportDiscovery(const MoroStatus& result, const HTTPHeaders& answer = {}) {
    HttpResponse response;
    response.parseAndSetRequestIds(answer);
    KivoAnalytics::sendDebugEventForHeadApiCall("DAVU", result, response.requestIds);
}

MoroStatus readLinks(const HTTPHeaders& answer, EndpointLinks& links) {
    if (answer.empty())
        return {kErrDiscoveryFailed, 0, "CNetworkManager::getPlexaHeadApiResponse: head response is empty"};
    if (valueOf(answer, "Link").empty())
        logError("CNetworkManager::getPlexaHeadApiResponse: Link not found in response header");
    const auto text = parseResponseHeader(answer, {"Link"});
    if (text.empty())
        return {kErrDiscoveryFailed, 0,
                "CNetworkManager::getPlexaHeadApiResponse: Both Link and link not found in response header"};
    links = parseLinks(text);
    if (links.empty())
        return {kErrDiscoveryFailed, 0,
                "NetworkManager::getHeadApiResponse: failed to parse head call response " + text};
    return {};
}

}  // namespace

void HttpResponse::parseAndSetRequestIds(const HTTPHeaders& headers) {
    requestIds = utils::CStringUtil::appendStringsWithSeparator(
        {parseResponseHeader(headers, {"X-Request-Id", "X-Request-ID"}),
         parseResponseHeader(headers, {"X-Amz-Cf-Id", "X-Amz-Cf-ID"}), parseResponseHeader(headers, {"X-Cache"})},
        "##");
}

void CNetworkManager::setSigraCredentials(Credentials credentials) {
    const std::lock_guard lock(m_mutex);
    m_credentials = std::move(credentials);
}

void CNetworkManager::resetSigraCredentials() {
    setSigraCredentials({});
    resetHeadApiResponse();
}

CNetworkManager::Credentials CNetworkManager::getUserCredentials() const {
    const std::lock_guard lock(m_mutex);
    return m_credentials;
}

EndpointLinks CNetworkManager::getHeadApiResponse() const {
    const std::lock_guard lock(m_mutex);
    return std::chrono::system_clock::now() - m_linksTime < kLinksLifetime ? m_links : EndpointLinks();
}

void CNetworkManager::setHeadApiResponse(const EndpointLinks& links, std::chrono::system_clock::time_point time) {
    const std::lock_guard lock(m_mutex);
    m_links = links;
    m_linksTime = time;
}

KivoStatus CNetworkManager::makeNetworkCall(const HTTPRequest& request, Answer& answer) {
    if (valueOf(request.headers, "Authorization") == kBearer)
        return logAndReturn(kErrNoAccessToken, "makeNetworkCall:: Cannot make API call, user token is empty");
    if (request.address.empty())
        return logAndReturn(kErrNoEndpoint, "makeNetworkCall: Cannot make API call, endpoint is missing!");

    NestoUtils::HTTPConnector connector;
    if (const auto [token, user, password] = getUserCredentials(); !user.empty() && !password.empty())
        connector.setProxyCredentials(user, password);
    else
        logDebug("CNetworkManager::getPlexaHeadApiResponse:: Proxy name and/or password are not set");

    m_networkErrorCode = connector.sendHTTPRequest(request, &answer.headers, answer.body);
    if (m_networkErrorCode == NestoUtils::kHttpSuccess)
        return kSuccess;
    return logAndReturn(statusOf(m_networkErrorCode),
                        "CNetworkManager::makeNetWorkCall:: Response from service is %s, error is: %d",
                        answer.body.c_str(), m_networkErrorCode);
}

KivoStatus CNetworkManager::makeNetworkCallWithRetry(const HTTPRequest& request, Answer& answer) {
    const auto status = makeNetworkCall(request, answer);
    if (status >= 0)
        return status;

    int seconds = 0;
    if (status != kErrTooManyRequests ||
        !(std::istringstream(parseResponseHeader(answer.headers, {"Retry-After"})) >> seconds))
        seconds = kUsualWaitSeconds;
    // The caller holds the library's locks through the wait, so the service gets no longer than a request may take.
    seconds = std::min(seconds, kTimeoutSeconds);
    logError("CNetworkManager::makeNetworkCallWithRetry: failed to get the response of service call, error returned is "
             "%d, retry after %d seconds!",
             status, seconds);
    if (seconds > 0)
        platform::sleep(std::chrono::seconds(seconds));
    return makeNetworkCall(request, answer);
}

MoroStatus CNetworkManager::getPlexaHeadApiResponse(EndpointLinks& links, const std::string& path) {
    links = getHeadApiResponse();
    if (!links.empty()) {
        logDebug("CNetworkManager::getPlexaHeadApiResponse: head call not required, using cached one");
        return {};
    }
    resetHeadApiResponse();

    Answer answer;
    if (const auto status = makeNetworkCallWithRetry(makeRequest("HEAD", m_baseAddress, path), answer); status < 0) {
        reportDiscovery({status, m_networkErrorCode}, answer.headers);
        return {status};
    }
    auto result = readLinks(answer.headers, links);
    if (result.failed()) {
        logError("%s", result.message.c_str());
        reportDiscovery(result, answer.headers);
    } else {
        setHeadApiResponse(links);
    }
    return result;
}

MoroStatus CNetworkManager::getPlexaHeadApiResponseWrapper(EndpointLinks& links) {
    if (auto first = getPlexaHeadApiResponse(links, kDiscoveryPath); !first.failed())
        return first;
    auto second = getPlexaHeadApiResponse(links, kDiscoveryPath);
    second.message = std::string(second.failed() ? "Failed using " : "Succeeded using ") + kDiscoveryPath;
    reportDiscovery(second);
    return second;
}

std::pair<HttpResponse, std::string> CNetworkManager::getPluginFilesHashResponse(const std::string& pluginId,
                                                                                 const std::string& version) {
    EndpointLinks links;
    HttpResponse response{getPlexaHeadApiResponseWrapper(links)};
    if (response.status.failed())
        return {response, ""};

    const auto endpoint = valueOf(links, "public-extension-hash");
    if (endpoint.empty()) {
        response.status.status = logAndReturn(
            kErrNoEndpoint,
            "CNetworkManager::getPluginFilesHashResponse: head call response does not contain plugin hash endpoint!");
        return {response, ""};
    }

    const auto request =
        makeRequest("GET", endpoint.substr(0, endpoint.find('{')),
                    "?pluginId=" + encodeQueryValue(pluginId) + "&versionString=" + encodeQueryValue(version),
                    {{"Authorization", kBearer + getAccessToken()},
                     {"Accept", "application/vnd.corvane.extension-hash-info-v1+json"}});
    Answer answer;
    response.status.status = makeNetworkCall(request, answer);
    response.parseAndSetRequestIds(answer.headers);
    return {std::move(response), std::move(answer.body)};
}

}  // namespace CORVANE_KIVO

#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "NestoUtils/http/HTTPConnector.h"
#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO {

// Endpoint names with their addresses.
using EndpointLinks = std::map<std::string, std::string>;

struct HttpResponse {
    // Takes the identifiers by which the service's operators find the request, joined by "##".
    void parseAndSetRequestIds(const NestoUtils::HTTPHeaders& headers);

    MoroStatus status;
    std::string requestIds;
};

// The client of the extension back-end service. A call blocks its thread; the lock is never held during a request.
class CNetworkManager {
public:
    struct Credentials {
        std::string accessToken;
        std::string proxyUser;
        std::string proxyPassword;
    };

    explicit CNetworkManager(std::string baseAddress) : m_baseAddress(std::move(baseAddress)) {}

    void setSigraCredentials(Credentials credentials);
    void resetSigraCredentials();  // drops the links too
    Credentials getUserCredentials() const;
    std::string getAccessToken() const { return getUserCredentials().accessToken; }

    // The links of the last discovery; none once they are a day old.
    EndpointLinks getHeadApiResponse() const;
    void setHeadApiResponse(const EndpointLinks& links,
                            std::chrono::system_clock::time_point time = std::chrono::system_clock::now());
    void resetHeadApiResponse() { setHeadApiResponse({}, {}); }

    // Asks the service for its endpoints, unless they are known. The second makes a further try. A failure is
    // reported as a debug event and is not remembered.
    MoroStatus getPlexaHeadApiResponse(EndpointLinks& links, const std::string& path);
    MoroStatus getPlexaHeadApiResponseWrapper(EndpointLinks& links);

    // The service's document on the files of a plug-in version, or its error document.
    std::pair<HttpResponse, std::string> getPluginFilesHashResponse(const std::string& pluginId,
                                                                    const std::string& version);

    // The connector's result of the last request that was sent.
    NestoUtils::HTTPConnectorResponse getNetworkErrorCode() const { return m_networkErrorCode; }
    void resetNetworkErrorCode() { m_networkErrorCode = NestoUtils::kHttpSuccess; }

private:
    struct Answer {
        NestoUtils::HTTPHeaders headers;
        std::string body;
    };

    KivoStatus makeNetworkCall(const NestoUtils::HTTPRequest& request, Answer& answer);
    KivoStatus makeNetworkCallWithRetry(const NestoUtils::HTTPRequest& request, Answer& answer);

    const std::string m_baseAddress;
    NestoUtils::HTTPConnectorResponse m_networkErrorCode = NestoUtils::kHttpSuccess;

    mutable std::mutex m_mutex;  // guards what follows
    Credentials m_credentials;
    EndpointLinks m_links;
    std::chrono::system_clock::time_point m_linksTime;
};

}  // namespace CORVANE_KIVO

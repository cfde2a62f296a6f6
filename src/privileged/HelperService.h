#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "privileged/HelperRequest.h"
#include "wexafoundation/service/Service.h"

namespace CORVANE_KIVO {

// The pooled connections to the privileged helper's socket. The object foundation's exceptions end here.
class CHelperService {
public:
    struct Outcome {
        std::optional<int> answer;
        const char* failure = "";  // without an answer, the kind of exception that took its place
        bool isSilence = false;    // the helper sent no byte for the whole time-out
    };

    CHelperService() = default;
    CHelperService(const CHelperService&) = delete;
    CHelperService& operator=(const CHelperService&) = delete;
    ~CHelperService();

    // Sends the request once, with its hash, and waits for as long as the helper sends progress. A helper that stays
    // silent for `longestSilence`, or what the machine's description shortens it to, loses the connection: in the
    // opening of a new one as much as in the request. Whoever listens at the socket must be the superuser or this
    // process's own user.
    Outcome execute(const HelperRequest& request, std::chrono::seconds longestSilence);

    // Whether the helper that answered last greeted its connection naming the call among the further calls that it
    // serves, and the call has not been found unserved since. Before any answer none is served.
    bool serves(const char* call) const;
    // The helper named the call, but what it answered to it shows that no helper that serves it was reached.
    void noteUnserved(const char* call) { m_unserved.insert(call); }

private:
    wexafoundation::WexaRef<wexafoundation::ncomm::INCService> m_service;  // null until the first request
    wexafoundation::WexaRef<wexafoundation::IWexaMap> m_peerInfo;          // of the last answer
    std::set<std::string, std::less<>> m_unserved;
};

}  // namespace CORVANE_KIVO

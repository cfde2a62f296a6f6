#include "privileged/HelperService.h"

#include "foundation/Exceptions.h"
#include "platform/Root.h"
#include "platform/System.h"
#include "privileged/HashUtil.h"
#include "privileged/HelperProtocol.h"
#include "wexafoundation/collections/List.h"
#include "wexafoundation/system/SysError.h"
#include "wexafoundation/values/Bool.h"
#include "wexafoundation/values/Number.h"

namespace CORVANE_KIVO {
namespace {

using namespace wexafoundation;
using namespace wexafoundation::ncomm;

constexpr int kMaxConnections = 4;
constexpr int kUnlimitedRequests = 0;

IWexaString* objectOf(std::string_view text) {
    return text.empty() ? IWexaString::String() : IWexaString::UTF8String(text.data(), text.size());
}

INCService* serviceAtSocket() {
    auto* socket = INCChannelFactory::PipeFactory(objectOf(platform::realPath(helper_protocol::kSocketPath)));
    return INCService::Service(socket, kMaxConnections, kUnlimitedRequests);
}

INCRequest* hashedRequest(const HelperRequest& request, std::chrono::seconds longestSilence) {
    auto* hashed = INCRequest::Request(objectOf(request.call));
    auto* parameters = hashed->Params();
    for (const auto& [key, value] : request.parameters) {
        if (const auto* flag = std::get_if<bool>(&value))
            parameters->Set(objectOf(key), IWexaBool::Bool(*flag));
        else
            parameters->Set(objectOf(key), objectOf(std::get<std::string_view>(value)));
    }
    const auto hash = utils::HashUtil::getRequestHash(request.call, parameters);
    parameters->Set(Literal(helper_protocol::kHash), objectOf(hash));
    const std::chrono::duration<double> silence = platform::shortenedSilence(longestSilence);
    hashed->Timeout(silence.count());
    return hashed;
}

}  // namespace

CHelperService::~CHelperService() {
    try {
        const ScopedPool pool;
        if (const auto service = std::move(m_service))
            service->Dispose(false);
    } catch (...) {
        logException("CHelperService::~CHelperService");
    }
}

CHelperService::Outcome CHelperService::execute(const HelperRequest& request, std::chrono::seconds longestSilence) {
    const ScopedPool pool;
    try {
        if (!m_service)
            m_service = serviceAtSocket();
        const auto* result = m_service->Execute(hashedRequest(request, longestSilence));
        const int answer =
            WexaCast<IWexaNumber>(result->Results()->Get(Literal(helper_protocol::kResults)))->IntValue();
        m_peerInfo = result->PeerInfo();
        return {answer};
    } catch (const WexaTimeOut&) {
        return {.failure = "WexaTimeOut", .isSilence = true};
    } catch (const WexaFileNotFound&) {
        return {.failure = "WexaFileNotFound"};
    } catch (const WexaSysError&) {
        return {.failure = "WexaSysError"};
    } catch (const WexaException&) {
        return {.failure = "WexaException"};
    }
}

bool CHelperService::serves(const char* call) const {
    if (!m_peerInfo || m_unserved.contains(call))
        return false;
    const ScopedPool pool;
    const auto* calls = dynamic_cast<IWexaList*>(m_peerInfo->Get(Literal(helper_protocol::kFurtherCalls)));
    return calls && calls->Contains(objectOf(call));
}

}  // namespace CORVANE_KIVO

#include "wexafoundation/service/Connection.h"

#include "wexafoundation/collections/List.h"
#include "wexafoundation/service/NCException.h"
#include "wexafoundation/service/Protocol.h"
#include "wexafoundation/values/Null.h"
#include "wexafoundation/values/Number.h"

namespace wexafoundation::ncomm {
namespace {

// How long a peer that has stopped reading may hold up the closing marker.
constexpr double kClosingTimeout = 1;

// The parts of a response; which of them are set depends on the kind.
struct Response {
    ResponseKind kind;
    IWexaMap* body = nullptr;
    IWexaString* reasonCode = nullptr;
    IWexaString* why = nullptr;
    IWexaString* task = nullptr;
    double progress = 0;
};

IWexaType* Entry(const IWexaMap* body, const IWexaString* key) {
    return body ? body->Get(key) : nullptr;
}

IWexaString* OptionalString(IWexaType* entry, IWexaString* fallback) {
    return entry ? WexaCast<IWexaString>(entry) : fallback;
}

Response TakeApart(IWexaType* value) {
    const auto* list = WexaCast<IWexaList>(value);
    Response response{static_cast<ResponseKind>(WexaCast<IWexaNumber>(list->Get(0))->IntValue())};
    if (list->Get(1) != IWexaNull::Null())
        response.body = WexaCast<IWexaMap>(list->Get(1));

    switch (response.kind) {
    case ResponseKind::Result:
        return response;
    case ResponseKind::Error:
        response.reasonCode = OptionalString(Entry(response.body, Literal(kErrorReasonKey)), Literal("kUnknown"));
        response.why = OptionalString(Entry(response.body, Literal(kErrorWhyKey)), IWexaString::String());
        return response;
    case ResponseKind::Progress:
        response.task = OptionalString(Entry(response.body, Literal(kTaskNameKey)), nullptr);
        response.progress = WexaCast<IWexaNumber>(Entry(response.body, Literal(kProgressKey)))->DoubleValue();
        return response;
    }
    IWexaException::Throw("Unknown response format: %@", value);
}

Response ReadResponse(IWexaSerializer& serializer) {
    IWexaType* value = serializer.Deserialize();
    try {
        return TakeApart(value);
    } catch (const WexaBadCast& error) {
        IWexaException::Throw("Bad response (%@): %@", error.What(), value);
    }
}

// For the steps whose failure changes nothing: a channel that is broken shows it again at its next use, if it has one.
template <class Step>
void IgnoringFailure(Step step) {
    try {
        step();
    } catch (const IWexaException&) {
    }
}

}  // namespace

Connection::Connection(INCChannelFactory& factory, int maxRequests, double timeout) : m_maxRequests(maxRequests) {
    const ScopedPool pool;
    m_channel = factory.Connect(false);
    IWexaMap* peerInfo = nullptr;
    m_serializer = NCUtils::Open(m_channel, timeout, &peerInfo);
    m_peerInfo = peerInfo;
}

Connection::~Connection() {
    // Behind half a request the marker could pass for the missing value, and the peer would carry the request out.
    if (m_state != State::Sending) {
        IgnoringFailure([&] {
            m_channel->SetTimeout(kClosingTimeout);
            m_serializer->Serialize(IWexaNull::Null());
            m_serializer->Flush();
        });
    }
    IgnoringFailure([&] { m_channel->Close(); });
}

WexaRef<INCResult> Connection::Execute(INCRequest* request, INCListener& listener) {
    ++m_requests;
    IgnoringFailure([&] { m_channel->SetTimeout(request->Timeout()); });
    Send(*request);
    try {
        while (true) {
            if (auto result = Receive(request, listener))
                return result;
        }
    } catch (const WexaAbort&) {
        m_channel->Close();
        throw;
    }
}

void Connection::Send(const INCRequest& request) {
    m_state = State::Sending;
    m_serializer->Serialize(IWexaList::CreateWithArgs(request.Call(), request.Params()).get());
    m_serializer->Flush();
    m_state = State::Receiving;
}

WexaRef<INCResult> Connection::Receive(INCRequest* request, INCListener& listener) {
    const ScopedPool pool;
    const Response response = ReadResponse(*m_serializer);
    if (response.kind == ResponseKind::Progress) {
        listener.ProgressChanged(request, response.task, response.progress);
        return {};
    }
    m_state = State::Idle;
    if (response.kind == ResponseKind::Error)
        NCException::Throw(response.reasonCode, response.why);
    return INCResult::Result(request->Call(), response.body, m_peerInfo);
}

}  // namespace wexafoundation::ncomm

#pragma once

#include "wexafoundation/io/Serializer.h"
#include "wexafoundation/service/Service.h"

namespace wexafoundation::ncomm {

// One of a service's connections: greeted when it is made, taken leave of and closed when it is destroyed.
class Connection {
public:
    // The opening waits no longer for the peer than the first request would: `timeout` seconds, 0 for its own limit.
    Connection(INCChannelFactory& factory, int maxRequests, double timeout);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // The result carries the map with which the peer greeted this connection.
    WexaRef<INCResult> Execute(INCRequest* request, INCListener& listener);

    // False once it has served its number of requests, or has not read an answer to its end: what is left of that
    // answer would be taken for the answer to the next request.
    bool IsReusable() const { return m_state == State::Idle && (m_maxRequests == 0 || m_requests < m_maxRequests); }

    // Makes the request in flight fail; for any thread to call.
    void Interrupt() { m_channel->Interrupt(); }

private:
    enum class State { Idle, Sending, Receiving };

    void Send(const INCRequest& request);
    // Reads one response, and answers null when more are to come.
    WexaRef<INCResult> Receive(INCRequest* request, INCListener& listener);

    WexaRef<IWexaTimeoutChannel> m_channel;
    WexaRef<IWexaSerializer> m_serializer;
    WexaRef<IWexaMap> m_peerInfo;
    int64_t m_maxRequests;
    int64_t m_requests = 0;
    State m_state = State::Idle;
};

}  // namespace wexafoundation::ncomm

// The client of a process that serves requests.
#pragma once

#include "wexafoundation/service/ChannelFactory.h"
#include "wexafoundation/service/Request.h"

namespace wexafoundation::ncomm {

class INCListener : public IWexaBase {
public:
    // Called on the thread that executes the request. The task may be null. Throwing gives the request up.
    virtual void ProgressChanged(INCRequest* request, IWexaString* task, double value) = 0;
};

// Opens connections as they are needed and uses each for one request at a time. Threads may share a service.
class INCService : public IWexaType {
public:
    // A connection is closed after `maxRequests` requests, where 0 is no limit.
    static INCService* Service(INCChannelFactory* factory, int maxConnections, int maxRequests);
    static INCService* Service(IWexaTimeoutChannel* channel);

    // Wait for a free connection and then for the answer. An error response throws NCException, and any other
    // failure another WexaException; nothing is sent again.
    virtual INCResult* Execute(INCRequest* request) = 0;
    virtual INCResult* Execute(INCRequest* request, INCListener& listener) = 0;

    // True until Dispose.
    virtual bool IsValid() const = 0;
    // Returns when every connection is closed. Requests in flight are waited for, or with `force` made to fail.
    virtual void Dispose(bool force) = 0;
};

}  // namespace wexafoundation::ncomm

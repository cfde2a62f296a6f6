#pragma once

#include <initializer_list>

#include "wexafoundation/collections/Map.h"
#include "wexafoundation/text/String.h"

namespace wexafoundation::ncomm {

// A call name with its parameters.
class INCRequest : public IWexaType {
public:
    // The parameters are key, value, key, value..., up to the first null one if there is any.
    template <class... Objects>
    static INCRequest* Request(const IWexaString* call, const Objects&... keysAndValues) {
        return RequestUpToNull(call, {keysAndValues...});
    }

    virtual IWexaString* Call() const = 0;
    virtual IWexaMutableMap* Params() const = 0;

    // The longest wait for the peer at any one point, in seconds. It starts as 0, which is no limit.
    virtual double Timeout() const = 0;
    virtual void Timeout(double seconds) = 0;

private:
    static INCRequest* RequestUpToNull(const IWexaString* call, std::initializer_list<IWexaType*> keysAndValues);
};

class INCResult : public IWexaType {
public:
    static INCResult* Result(const IWexaString* call, const IWexaMap* results, IWexaMap* peerInfo = nullptr);

    virtual IWexaString* Call() const = 0;
    virtual IWexaMap* Results() const = 0;
    // The map with which the peer that answered greeted the connection; null where none is known.
    virtual IWexaMap* PeerInfo() const = 0;
};

}  // namespace wexafoundation::ncomm

#include "wexafoundation/service/Request.h"

#include "wexafoundation/core/Assert.h"

namespace wexafoundation::ncomm {

class NCRequest final : public INCRequest {
public:
    explicit NCRequest(const IWexaString* call) : m_call(WexaAssert::NotNull(call)->Copy()) {}

    IWexaString* Call() const override { return m_call; }
    IWexaMutableMap* Params() const override { return m_params; }
    double Timeout() const override { return m_timeout; }
    void Timeout(double seconds) override { m_timeout = seconds; }

    void Describe(IWexaStringAppender& out) const override {
        IWexaType::Describe(out);
        out.AppendFormat(" { call = %@, params = %@ }", Call(), Params());
    }

private:
    WexaRef<IWexaString> m_call;
    // The capacity decides the order of the parameters, which enters the hash of a request.
    WexaRef<IWexaMutableMap> m_params = IWexaMutableMap::Create(0);
    double m_timeout = 0;
};

class NCResult final : public INCResult {
public:
    NCResult(const IWexaString* call, const IWexaMap* results, IWexaMap* peerInfo)
        : m_call(WexaAssert::NotNull(call)->Copy()),
          m_results(WexaAssert::NotNull(results)->Copy()),
          m_peerInfo(peerInfo) {}

    IWexaString* Call() const override { return m_call; }
    IWexaMap* Results() const override { return m_results; }
    IWexaMap* PeerInfo() const override { return m_peerInfo; }

    void Describe(IWexaStringAppender& out) const override {
        IWexaType::Describe(out);
        out.AppendFormat(" { call = %@, results = %@ }", Call(), Results());
    }

private:
    WexaRef<IWexaString> m_call;
    WexaRef<IWexaMap> m_results;
    WexaRef<IWexaMap> m_peerInfo;
};

INCRequest* INCRequest::RequestUpToNull(const IWexaString* call, std::initializer_list<IWexaType*> keysAndValues) {
    auto* request = MakeAutoReleased<NCRequest>(call);
    for (auto* pair = keysAndValues.begin(); keysAndValues.end() - pair >= 2 && pair[0] && pair[1]; pair += 2)
        request->Params()->Set(pair[0], pair[1]);
    return request;
}

INCResult* INCResult::Result(const IWexaString* call, const IWexaMap* results, IWexaMap* peerInfo) {
    return MakeAutoReleased<NCResult>(call, results, peerInfo);
}

}  // namespace wexafoundation::ncomm

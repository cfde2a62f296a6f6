#include "wexafoundation/service/Service.h"

#include <list>

#include "wexafoundation/core/Exception.h"
#include "wexafoundation/service/Connection.h"
#include "wexafoundation/system/Monitor.h"

namespace wexafoundation::ncomm {
namespace {

constexpr double kBorrowerWait = 1;
constexpr double kDisposalWait = 0.001;

class DeafListener : public INCListener {
    void ProgressChanged(INCRequest*, IWexaString*, double) override {}
};

}  // namespace

// Its monitor guards the two lists and the factory. A request itself runs outside of it.
class NCService final : public INCService {
public:
    NCService(INCChannelFactory* factory, int maxConnections, int maxRequests)
        : m_factory(factory), m_maxConnections(static_cast<size_t>(maxConnections)), m_maxRequests(maxRequests) {}

    INCResult* Execute(INCRequest* request) override {
        DeafListener listener;
        return Execute(request, listener);
    }

    INCResult* Execute(INCRequest* request, INCListener& listener) override {
        WexaAssert::NotNull(request);
        return ConRef(*this, request->Timeout())->Execute(request, listener).AutoRelease();
    }

    bool IsValid() const override {
        const WexaSynchronized lock(this);
        return m_factory.get() != nullptr;
    }

    void Dispose(bool force) override {
        const WexaSynchronized lock(this);
        m_idle.clear();
        m_factory = nullptr;
        if (force) {
            for (Connection& connection : m_busy)
                connection.Interrupt();
        }
        while (!m_busy.empty()) {
            lock.NotifyAll();
            lock.WaitFor(kDisposalWait);
        }
    }

private:
    using Connections = std::list<Connection>;

    // Borrows a connection for the length of a scope.
    class ConRef {
    public:
        ConRef(NCService& service, double timeout) : m_service(service), m_connection(service.Borrow(timeout)) {}
        ConRef(const ConRef&) = delete;
        ConRef& operator=(const ConRef&) = delete;
        ~ConRef() { m_service.GiveBack(m_connection); }

        Connections::iterator operator->() const { return m_connection; }

    private:
        NCService& m_service;
        Connections::iterator m_connection;
    };

    // A connection that has to be opened for it waits no longer than the request.
    Connections::iterator Borrow(double timeout) {
        const WexaSynchronized lock(this);
        while (IsValid()) {
            if (!m_idle.empty()) {
                m_busy.splice(m_busy.begin(), m_idle, m_idle.begin());
                return m_busy.begin();
            }
            if (m_busy.size() < m_maxConnections)
                return m_busy.emplace(m_busy.begin(), *m_factory, m_maxRequests, timeout);
            lock.WaitFor(kBorrowerWait);
        }
        WexaIllegalState::Throw("NCService already disposed.");
    }

    void GiveBack(Connections::iterator connection) {
        const WexaSynchronized lock(this);
        if (IsValid() && connection->IsReusable())
            m_idle.splice(m_idle.begin(), m_busy, connection);
        else
            m_busy.erase(connection);
        lock.Notify();
    }

    WexaRef<INCChannelFactory> m_factory;  // null once disposed
    size_t m_maxConnections;
    int m_maxRequests;
    Connections m_idle;  // the one that came back last is first
    Connections m_busy;
};

INCService* INCService::Service(INCChannelFactory* factory, int maxConnections, int maxRequests) {
    WexaAssert::NotNull(factory);
    if (maxConnections <= 0)
        WexaIllegalArgument::Throw("maxConnections <= 0");
    if (maxRequests < 0)
        WexaIllegalArgument::Throw("maxRequests < 0");
    return MakeAutoReleased<NCService>(factory, maxConnections, maxRequests);
}

INCService* INCService::Service(IWexaTimeoutChannel* channel) {
    return Service(INCChannelFactory::SingletonFactory(channel), 1, 0);
}

}  // namespace wexafoundation::ncomm

#include "wexafoundation/service/ChannelFactory.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/Accounts.h"
#include "wexafoundation/collections/List.h"
#include "wexafoundation/io/NamedPipe.h"
#include "wexafoundation/net/InetAddr.h"
#include "wexafoundation/net/Tcp.h"
#include "wexafoundation/system/Monitor.h"
#include "wexafoundation/system/Process.h"
#include "wexafoundation/system/SysError.h"
#include "wexafoundation/system/Thread.h"
#include "wexafoundation/values/Number.h"

namespace wexafoundation::ncomm {
namespace factories {

using WexaAssert::NotNull;

class PipeFactory final : public INCChannelFactory {
public:
    explicit PipeFactory(const IWexaString* path) : m_path(NotNull(path)->Copy()) {}

    IWexaTimeoutChannel* Connect(bool) override {
        auto* pipe = IWexaNamedPipe::StreamPipe(m_path, IWexaNamedPipe::Mode::ReadWrite, 0, 0);
        const auto peer = platform::peerUserId(pipe->OSHandle());
        if (peer != 0u && peer != ::geteuid()) {
            pipe->Close();
            PosixError::Throw(EACCES, "connect(%@) reached a process of another user", m_path.get());
        }
        return pipe;
    }

private:
    WexaRef<IWexaString> m_path;
};

class SocketFactory final : public INCChannelFactory {
public:
    explicit SocketFactory(IWexaInetAddr* address) : m_address(NotNull(address)) {}

    IWexaTimeoutChannel* Connect(bool) override { return IWexaTcpSocket::Socket(m_address); }

private:
    WexaRef<IWexaInetAddr> m_address;
};

class SingletonFactory final : public INCChannelFactory {
public:
    explicit SingletonFactory(IWexaTimeoutChannel* channel) : m_channel(NotNull(channel)) {}

    IWexaTimeoutChannel* Connect(bool) override {
        const WexaSynchronized lock(this);
        if (std::exchange(m_connected, true))
            WexaIllegalState::Throw("SingletonFactory already connected (stream: %@)", m_channel.get());
        return m_channel;
    }

private:
    WexaRef<IWexaTimeoutChannel> m_channel;
    bool m_connected = false;
};

class AgentLauncher final : public INCChannelFactory {
public:
    static constexpr double kDefaultTimeout = 120;

    AgentLauncher(const IWexaString* path, const IWexaList* arguments, INCChannelFactory* factory, double timeout)
        : m_path(NotNull(path)->Copy()),
          m_arguments(NotNull(arguments)->Copy()),
          m_factory(NotNull(factory)),
          m_timeout(timeout) {
        if (timeout <= 0)
            WexaIllegalArgument::Throw("Bad timeout value: %f", timeout);
    }

    IWexaTimeoutChannel* Connect(bool launchOnly) override {
        const WexaSynchronized lock(this);
        if (auto* channel = launchOnly ? nullptr : TryConnect())
            return channel;
        IWexaProcess::Detach(m_path, m_arguments);
        return launchOnly ? nullptr : AwaitAgent();
    }

private:
    static constexpr int kAttemptsPerSecond = 20;

    IWexaTimeoutChannel* TryConnect() const {
        try {
            return m_factory->Connect(false);
        } catch (const IWexaException&) {
            return nullptr;
        }
    }

    IWexaTimeoutChannel* AwaitAgent() const {
        const double attempts = std::max(std::floor(m_timeout), 1.0) * kAttemptsPerSecond;
        for (int64_t attempt = 0; static_cast<double>(attempt) < attempts; ++attempt) {
            IWexaThread::Sleep(1.0 / kAttemptsPerSecond);
            if (auto* channel = TryConnect())
                return channel;
        }
        return m_factory->Connect(false);
    }

    WexaRef<IWexaString> m_path;
    WexaRef<IWexaList> m_arguments;
    WexaRef<INCChannelFactory> m_factory;
    double m_timeout;
};

class PoolLauncher final : public INCChannelFactory {
public:
    PoolLauncher(const IWexaString* path, const IWexaList* arguments)
        : m_path(NotNull(path)->Copy()), m_arguments(NotNull(arguments)->Copy()) {}

    IWexaTimeoutChannel* Connect(bool) override { return LaunchAndAccept().AutoRelease(); }

private:
    // The pool of its own stops the listening as soon as the agent has connected.
    WexaRef<IWexaTcpSocket> LaunchAndAccept() const {
        constexpr int kAnyPort = 0;
        const ScopedPool pool;
        auto* server = IWexaTcpServer::Server(IWexaInet4Addr::LoopbackAddr(kAnyPort), 1);
        auto* port = IWexaNumber::ToString(WexaCast<IWexaInet4Addr>(server->LocalAddress())->Port());
        IWexaProcess::Detach(m_path, IWexaMutableList::List(0)->Add(Literal("-port"))->Add(port)->AddAll(m_arguments));
        return server->Accept();
    }

    WexaRef<IWexaString> m_path;
    WexaRef<IWexaList> m_arguments;
};

}  // namespace factories

INCChannelFactory* INCChannelFactory::PipeFactory(const IWexaString* path) {
    return MakeAutoReleased<factories::PipeFactory>(path);
}

INCChannelFactory* INCChannelFactory::SocketFactory(IWexaInetAddr* address) {
    return MakeAutoReleased<factories::SocketFactory>(address);
}

INCChannelFactory* INCChannelFactory::SingletonFactory(IWexaTimeoutChannel* channel) {
    return MakeAutoReleased<factories::SingletonFactory>(channel);
}

INCChannelFactory* INCChannelFactory::AgentLauncher(const IWexaString* path, INCChannelFactory* factory) {
    return AgentLauncher(path, IWexaList::ListWithArgs(), factory, factories::AgentLauncher::kDefaultTimeout);
}

INCChannelFactory* INCChannelFactory::AgentLauncher(const IWexaString* path, const IWexaList* arguments,
                                                    INCChannelFactory* factory, double timeout) {
    return MakeAutoReleased<factories::AgentLauncher>(path, arguments, factory, timeout);
}

INCChannelFactory* INCChannelFactory::PoolLauncher(const IWexaString* path, const IWexaList* arguments) {
    return MakeAutoReleased<factories::PoolLauncher>(path, arguments);
}

}  // namespace wexafoundation::ncomm

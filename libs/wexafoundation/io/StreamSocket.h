// What the channels and the servers of all kinds of stream socket have in common.
#pragma once

#include <memory>
#include <string_view>

#include "wexafoundation/io/Bsd.h"
#include "wexafoundation/io/Channel.h"
#include "wexafoundation/system/Monitor.h"

namespace wexafoundation::impl {

template <std::derived_from<IWexaTimeoutChannel> Interface>
class StreamSocket : public Interface {
public:
    ssize_t Read(void* buffer, size_t size) override {
        return Transfer([&] { return Bsd::RecvWithin(OSHandle(), buffer, size, 0, m_timeout); });
    }

    ssize_t Write(const void* buffer, size_t size) override {
        return Transfer([&] { return Bsd::SendWithin(OSHandle(), buffer, size, MSG_NOSIGNAL, m_timeout); });
    }

    void Close() override { Replace({}); }
    int OSHandle() const override { return m_socket.get(); }

    double GetTimeout() const override {
        double seconds = 0;
        Bsd::GetSockOpt(OSHandle(), SOL_SOCKET, SO_RCVTIMEO, seconds);
        return seconds;
    }

    void SetTimeout(double seconds) override {
        if (seconds < 0)
            WexaIllegalArgument::Throw("timeout < 0");
        Bsd::SetSockOpt(OSHandle(), SOL_SOCKET, SO_SNDTIMEO, seconds);
        Bsd::SetSockOpt(OSHandle(), SOL_SOCKET, SO_RCVTIMEO, seconds);
        m_timeout = seconds;
    }

    // The descriptor stays open: closing it would wake nobody, and could leave the other thread with a number that
    // has gone to some other file.
    void Interrupt() override {
        const WexaSynchronized lock(this);
        if (m_socket)
            ::shutdown(m_socket.get(), SHUT_RDWR);
    }

protected:
    StreamSocket(platform::FileDescriptor socket, const char* timeOutText)
        : m_socket(std::move(socket)), m_timeOutText(timeOutText) {}

    // Closes the present socket, if there is one.
    void Replace(platform::FileDescriptor socket) {
        const WexaSynchronized lock(this);
        m_socket = std::move(socket);
    }

private:
    template <class Call>
    ssize_t Transfer(Call call) {
        try {
            return call();
        } catch (const WexaSysError& error) {
            HandleIOException(error);
            throw;
        }
    }

    // "Try again" is how a blocking socket reports that its time-out has passed.
    void HandleIOException(const WexaSysError& error) {
        if (std::string_view(error.Domain()) != PosixError::kDomain || error.Code() != EAGAIN ||
            Bsd::IsNonBlocking(OSHandle()))
            return;
        Close();
        WexaTimeOut::Throw("%s", m_timeOutText);
    }

    platform::FileDescriptor m_socket;
    const char* m_timeOutText;
    double m_timeout = 0;  // of both directions, in seconds; 0 for none
};

template <std::derived_from<IWexaChannelServer> Interface>
class StreamListener : public Interface {
public:
    bool IsOpen() const override { return static_cast<bool>(*Socket()); }

    void Close() override {
        const WexaSynchronized lock(this);
        if (!IsOpen())
            return;
        ::shutdown(m_socket->get(), SHUT_RDWR);
        m_socket = std::make_shared<platform::FileDescriptor>();
    }

protected:
    StreamListener(const sockaddr* address, socklen_t length)
        : m_socket(std::make_shared<platform::FileDescriptor>(Bsd::Socket(address->sa_family, SOCK_STREAM, 0))) {
        Bsd::Bind(m_socket->get(), address, length);
    }

    // Shared, so that the descriptor outlives a Close for as long as another thread uses it.
    std::shared_ptr<const platform::FileDescriptor> Socket() const {
        const WexaSynchronized lock(this);
        return m_socket;
    }

    platform::FileDescriptor AcceptSocket() const {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        return Bsd::Accept(Socket()->get(), reinterpret_cast<sockaddr*>(&peer), length);
    }

private:
    std::shared_ptr<const platform::FileDescriptor> m_socket;
};

}  // namespace wexafoundation::impl

#pragma once

#include "wexafoundation/io/Channel.h"
#include "wexafoundation/net/InetAddr.h"

namespace wexafoundation {

class IWexaSocketChannel : public IWexaTimeoutChannel {
public:
    virtual void SetSockOpt(int level, int option, const void* value, int length) = 0;
    virtual void GetSockOpt(int level, int option, void* value, int& length) const = 0;

    int GetReceiveBufferSize() const;
    void SetReceiveBufferSize(int size);
    int GetSendBufferSize() const;
    void SetSendBufferSize(int size);
    int GetSoError() const;

    // These throw WexaNotYetImplemented.
    int GetSoTimeout() const;
    void SetSoTimeout(int timeout);
    int GetSoLinger() const;
    void SetSoLinger(bool on, int linger);

protected:
    int GetIntOption(int level, int option) const;
    void SetIntOption(int level, int option, int value);
};

class IWexaTcpSocket : public IWexaSocketChannel {
public:
    // Not connected yet.
    static IWexaTcpSocket* Socket();
    static WexaRef<IWexaTcpSocket> Create();
    static IWexaTcpSocket* Socket(const IWexaString* host, int port);
    static IWexaTcpSocket* Socket(const IWexaInetAddr* address);

    // Tries the host's addresses in turn. Throws WexaIllegalArgument when the channel is connected.
    virtual void Connect(const IWexaString* host, int port) = 0;
    // Replaces a present connection, which stays when the new one fails.
    virtual void Connect(const IWexaInetAddr* address) = 0;

    virtual IWexaInetAddr* LocalAddress() const = 0;
    // Null once the connection is lost.
    virtual IWexaInetAddr* PeerAddress() const = 0;
    virtual void ShutdownInput() = 0;
    virtual void ShutdownOutput() = 0;

    bool GetTcpNoDelay() const;
    void SetTcpNoDelay(bool noDelay);
};

class IWexaTcpServer : public IWexaChannelServer {
public:
    static IWexaTcpServer* Server(const IWexaInetAddr* address, int backlog);
    // Listens on every IPv6 address of the machine or, failing that, on every IPv4 address.
    static IWexaTcpServer* Server(int port, int backlog);

    IWexaTcpSocket* Accept() override = 0;
    virtual IWexaInetAddr* LocalAddress() const = 0;
};

}  // namespace wexafoundation

// Unix-domain stream sockets. A name is the path of the socket file, of at most 103 bytes.
#pragma once

#include "wexafoundation/io/Channel.h"

namespace wexafoundation {

class IWexaNamedPipe : public IWexaTimeoutChannel {
public:
    // A socket goes both ways whichever is asked for.
    enum class Mode { Read = 1, Write = 2, ReadWrite = 3 };

    // Connects to a server. A buffer size below 1 leaves the system's own.
    static IWexaNamedPipe* StreamPipe(const IWexaString* name, Mode mode, int sendBufferSize, int recvBufferSize);
    // Throws WexaNotYetImplemented.
    static IWexaNamedPipe* MsgPipe(const IWexaString* name);

    virtual int SendBufferSize() const = 0;
    virtual void SendBufferSize(int size) = 0;
    virtual int ReceiveBufferSize() const = 0;
    virtual void ReceiveBufferSize(int size) = 0;
    virtual IWexaString* Name() const = 0;
};

// Makes its socket file, which must not exist yet, and removes it when it closes.
class IWexaPipeServer : public IWexaChannelServer {
public:
    // A buffer size of 0 leaves the system's own.
    static IWexaPipeServer* StreamServer(const IWexaString* name, int sendBufferSize = 0, int recvBufferSize = 0);
    // The same as StreamServer: a stale socket file is the caller's to remove.
    static IWexaPipeServer* RecreateStreamServer(const IWexaString* name, int sendBufferSize, int recvBufferSize);
    // These throw WexaNotYetImplemented.
    static IWexaPipeServer* MsgServer(const IWexaString* name);
    static IWexaPipeServer* MsgServer(const IWexaString* name, int sendBufferSize, int recvBufferSize);

    IWexaNamedPipe* Accept() override = 0;
    virtual IWexaString* Name() const = 0;
};

}  // namespace wexafoundation

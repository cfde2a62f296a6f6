#pragma once

#include "wexafoundation/io/Channel.h"

namespace wexafoundation {

class IWexaInetAddr;
class IWexaList;

namespace ncomm {

// Where a service gets its connections from.
class INCChannelFactory : public IWexaType {
public:
    // Connects to a Unix-domain socket. Anyone can listen on a path in a shared folder, so unless the peer is the
    // superuser or this process's own user, Connect throws WexaAccessDenied before a byte is sent.
    static INCChannelFactory* PipeFactory(const IWexaString* path);
    static INCChannelFactory* SocketFactory(IWexaInetAddr* address);
    // Answers the channel once, and throws WexaIllegalState from then on.
    static INCChannelFactory* SingletonFactory(IWexaTimeoutChannel* channel);

    // Connects through `factory`. When that fails it starts the program and keeps trying for the time-out's whole
    // seconds, which are 120 in the short form.
    static INCChannelFactory* AgentLauncher(const IWexaString* path, INCChannelFactory* factory);
    static INCChannelFactory* AgentLauncher(const IWexaString* path, const IWexaList* arguments,
                                            INCChannelFactory* factory, double timeout);
    // Starts the program for each connection, with "-port" and a loopback port to connect to before the arguments.
    static INCChannelFactory* PoolLauncher(const IWexaString* path, const IWexaList* arguments);

    // Only an agent launcher heeds `launchOnly`: it then starts its program and answers null.
    virtual IWexaTimeoutChannel* Connect(bool launchOnly) = 0;
};

}  // namespace ncomm
}  // namespace wexafoundation

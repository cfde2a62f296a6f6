#include "wexafoundation/io/Pipe.h"

#include "wexafoundation/io/Bsd.h"
#include "wexafoundation/system/Posix.h"

namespace wexafoundation {
namespace impl {

// A pair of sockets, since only a socket can be written to without the risk of a broken-pipe signal.
class PosixPipe : public IWexaPipe {
public:
    PosixPipe() {
        int first = 0;
        int second = 0;
        Posix::Socketpair(first, second, AF_UNIX, SOCK_STREAM, 0);
        platform::FileDescriptor readEnd(first);
        platform::FileDescriptor writeEnd(second);
        Bsd::Shutdown(writeEnd.get(), Bsd::ShutdownMode::Read);
        Bsd::Shutdown(readEnd.get(), Bsd::ShutdownMode::Write);
        m_readChannel = IWexaChannel::Wrap(readEnd.release(), false);
        m_writeChannel = IWexaChannel::Wrap(writeEnd.release(), false);
    }

    IWexaChannel* ReadChannel() const override { return m_readChannel; }
    IWexaChannel* WriteChannel() const override { return m_writeChannel; }

private:
    WexaRef<IWexaChannel> m_readChannel;
    WexaRef<IWexaChannel> m_writeChannel;
};

}  // namespace impl

IWexaPipe* IWexaPipe::Pipe() {
    return MakeAutoReleased<impl::PosixPipe>();
}

}  // namespace wexafoundation

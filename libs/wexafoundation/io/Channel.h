// The one way in which the foundation moves bytes. A channel takes no lock: it serves one thread at a time.
#pragma once

#include <sys/types.h>

#include "wexafoundation/core/Type.h"

namespace wexafoundation {

class IWexaData;

class IWexaChannel : public IWexaType {
public:
    static constexpr int kNoHandle = -1;

    // Immortal channels on the process's standard descriptors.
    static IWexaChannel* StdInput();
    static IWexaChannel* StdOutput();
    static IWexaChannel* StdError();
    // A channel that takes over the descriptor, or else a duplicate of it.
    static IWexaChannel* Wrap(int descriptor, bool duplicate);

    // These answer how many bytes they moved, which may be fewer than `size`; a read of none is the end of the stream.
    virtual ssize_t Read(void* buffer, size_t size) = 0;
    virtual ssize_t Write(const void* buffer, size_t size) = 0;
    virtual void Flush() {}
    virtual void Close() = 0;
    // The descriptor, or kNoHandle.
    virtual int OSHandle() const = 0;
    // What a WexaEndOfFile names the channel by.
    virtual int GetChannelId() const { return 0; }

    // These move all the bytes, or throw WexaEndOfFile.
    void ReadFully(void* buffer, long size);
    void WriteFully(const void* buffer, size_t size);
    // One Write of the data's bytes.
    ssize_t WriteData(const IWexaData* data);
};

// A read or write that waits longer than the time-out closes the channel and throws WexaTimeOut.
class IWexaTimeoutChannel : public IWexaChannel {
public:
    // In seconds; 0 is no time-out.
    virtual double GetTimeout() const = 0;
    virtual void SetTimeout(double seconds) = 0;

    // Ends the connection and fails the read or write that waits on it. Unlike the rest, for any thread to call.
    virtual void Interrupt() = 0;
};

class IWexaChannelServer : public IWexaType {
public:
    // Waits for the next client.
    virtual IWexaChannel* Accept() = 0;
    virtual bool IsOpen() const = 0;
    // Any thread may close the server; an Accept that is waiting then throws WexaSysError.
    virtual void Close() = 0;
};

}  // namespace wexafoundation

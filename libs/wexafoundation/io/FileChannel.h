#pragma once

#include "wexafoundation/io/Channel.h"

namespace wexafoundation {

class IWexaFileChannel : public IWexaChannel {
public:
    // The bits of a mode; any others are ignored. A mode without kWrite reads.
    static constexpr int kRead = 1;
    static constexpr int kWrite = 2;
    static constexpr int kAppend = 4;
    static constexpr int kTruncate = 8;
    static constexpr int kCreate = 16;
    static constexpr int kCreateExclusive = 32;
    static constexpr int kNoCache = 256;

    enum class Offset { FromStart, FromCurrent, FromEnd };
    enum class MapMode { ReadOnly, ReadWrite, Private };

    // A new file gets every permission that the umask leaves.
    static WexaRef<IWexaFileChannel> Create(const IWexaString* path, int mode);

    virtual long long Position() const = 0;
    // Answers the new position.
    virtual long long Position(long long offset, Offset whence) = 0;
    virtual long long Size() const = 0;
    virtual void Truncate(long long length) = 0;

    // A region of the file, from an offset that is a multiple of the page size. It outlives the channel.
    IWexaData* Map(MapMode mode, long long offset, size_t length);
};

}  // namespace wexafoundation

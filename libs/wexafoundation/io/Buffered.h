// Buffers in front of another channel. A block as large as the buffer goes past it, and closing closes that channel.
#pragma once

#include "wexafoundation/io/Channel.h"

namespace wexafoundation {

// Read answers fewer bytes than it was asked for only at the end of the stream.
class IWexaBufferedReader : public IWexaChannel {
public:
    static IWexaBufferedReader* Reader(IWexaChannel* channel, size_t size);
};

// Write takes all the bytes. Those still in the buffer are lost unless Flush or Close comes before the last release.
class IWexaBufferedWriter : public IWexaChannel {
public:
    static IWexaBufferedWriter* Writer(IWexaChannel* channel, size_t size);
};

}  // namespace wexafoundation

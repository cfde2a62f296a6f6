#pragma once

#include "wexafoundation/io/Channel.h"
#include "wexafoundation/system/SystemTest.h"

namespace wexafoundation {

class ChannelTest : public SystemTest {
protected:
    static void send(IWexaChannel* channel, std::string_view bytes) { channel->WriteFully(bytes.data(), bytes.size()); }

    // What one read of at most `size` bytes brings.
    static std::string receive(IWexaChannel* channel, size_t size = 1000) {
        std::string bytes(size, '\0');
        bytes.resize(static_cast<size_t>(channel->Read(bytes.data(), size)));
        return bytes;
    }
};

}  // namespace wexafoundation

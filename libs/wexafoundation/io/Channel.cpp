#include "wexafoundation/io/Channel.h"

#include "wexafoundation/system/SysError.h"
#include "wexafoundation/values/Data.h"

namespace wexafoundation {
namespace {

// Calls move(offset, count) until `size` bytes have moved.
template <class Move>
void MoveFully(const IWexaChannel& channel, size_t size, Move move) {
    for (size_t done = 0; done < size;) {
        const ssize_t count = move(done, size - done);
        if (count <= 0)
            throw WexaEndOfFile(Literal("<End Of File>"), channel.GetChannelId());
        done += static_cast<size_t>(count);
    }
}

}  // namespace

void IWexaChannel::ReadFully(void* buffer, long size) {
    WexaAssert::Block(size, buffer);
    MoveFully(*this, static_cast<size_t>(size),
              [&](size_t offset, size_t count) { return Read(static_cast<std::byte*>(buffer) + offset, count); });
}

void IWexaChannel::WriteFully(const void* buffer, size_t size) {
    MoveFully(*this, size, [&](size_t offset, size_t count) {
        return Write(static_cast<const std::byte*>(buffer) + offset, count);
    });
}

ssize_t IWexaChannel::WriteData(const IWexaData* data) {
    WexaAssert::NotNull(data);
    return Write(data->BytePtr(), data->Length());
}

}  // namespace wexafoundation

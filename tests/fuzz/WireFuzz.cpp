// The values that the helper and its clients read from each other.
#include "fuzz/Fuzz.h"
#include "wexafoundation/core/AutoReleasePool.h"
#include "wexafoundation/core/Exception.h"
#include "wexafoundation/io/MemoryChannel.h"
#include "wexafoundation/io/Serializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace wexafoundation;
    const ScopedPool pool;
    auto* channel = MakeAutoReleased<MemoryChannel>(std::string(fuzz::bytesOf(data, size)));
    try {
        auto* serializer = IWexaSerializer::Orla3Serializer(channel, channel);
        while (channel->position < channel->bytes.size())
            serializer->Deserialize();
    } catch (const WexaException&) {
    }
    return 0;
}

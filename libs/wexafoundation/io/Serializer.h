// Null, numbers, booleans, strings, data, dates, lists and maps as they travel between processes: a 32-bit type code
// and a payload, big-endian and padded to a multiple of four bytes. Both ends of a connection use the same class.
#pragma once

#include "wexafoundation/io/Channel.h"

namespace wexafoundation {

class IWexaSerializer : public IWexaType {
public:
    enum class ChannelType { Input, Output };

    // The most that one value from a peer may hold, with all that is nested in it; more is a WexaException.
    static constexpr int kMaxDepth = 64;
    static constexpr size_t kMaxElements = 1 << 20;
    static constexpr size_t kMaxPayloadBytes = 1 << 28;

    // Both name the same encoding.
    static IWexaSerializer* Orla4Serializer(IWexaChannel* in, IWexaChannel* out);
    static IWexaSerializer* Orla3Serializer(IWexaChannel* in, IWexaChannel* out);

    // After a failure of either the stream is out of step, and good only for closing.
    virtual void Serialize(const IWexaType* value) = 0;
    // A map's entries are added in the order of their arrival, so two that share a bucket change places.
    virtual IWexaType* Deserialize() = 0;

    virtual void Flush() = 0;
    virtual int GetChannelId(ChannelType which) const = 0;
};

}  // namespace wexafoundation

#pragma once

#include "wexafoundation/io/Channel.h"

namespace wexafoundation {

// An anonymous pipe: what is written to the one channel arrives at the other, and nothing goes the other way.
class IWexaPipe : public IWexaType {
public:
    static IWexaPipe* Pipe();

    // The pipe owns both.
    virtual IWexaChannel* ReadChannel() const = 0;
    virtual IWexaChannel* WriteChannel() const = 0;
};

}  // namespace wexafoundation

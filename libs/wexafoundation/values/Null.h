#pragma once

#include "wexafoundation/core/Type.h"

namespace wexafoundation {

// The one immortal object that stands for an absent value in lists and maps, which refuse null pointers.
class IWexaNull : public IWexaType {
public:
    static IWexaNull* Null();
};

}  // namespace wexafoundation

#pragma once

#include "wexafoundation/core/Type.h"

namespace wexafoundation {

// There are only two of these, both immortal. They describe themselves as "true" and "false".
class IWexaBool : public IWexaType {
public:
    static IWexaBool* Bool(bool value) { return value ? True() : False(); }
    static IWexaBool* True();
    static IWexaBool* False();

    virtual bool BoolValue() const = 0;
};

}  // namespace wexafoundation

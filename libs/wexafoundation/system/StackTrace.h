#pragma once

#include "wexafoundation/core/Type.h"

namespace wexafoundation {

// A thread's call stack at one moment, which describes itself with a line for each frame.
class IWexaStackTrace : public IWexaType {
public:
    static constexpr int kMaxFrames = 32;

    // Begins with the caller's frame, or `skip` frames further out.
    static WexaRef<IWexaStackTrace> Create(int skip);
};

}  // namespace wexafoundation

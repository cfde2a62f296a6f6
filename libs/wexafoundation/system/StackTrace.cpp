#include "wexafoundation/system/StackTrace.h"

#include <array>

#include "wexafoundation/system/Debug.h"

namespace wexafoundation {
namespace impl {

class BackTrace : public IWexaStackTrace {
public:
    void Describe(IWexaStringAppender& out) const override {
        WexaDebug::PrintStackTrace(m_frames.data(), m_count, out);
    }

private:
    friend class IWexaStackTrace;

    int m_count = 0;
    std::array<void*, kMaxFrames> m_frames;
};

}  // namespace impl

// The capture is called from here, and not from a constructor, so that there is exactly one frame to leave out.
[[gnu::noinline]] WexaRef<IWexaStackTrace> IWexaStackTrace::Create(int skip) {
    auto trace = MakeRef<impl::BackTrace>();
    trace->m_count = WexaDebug::CaptureStackTrace(trace->m_frames.data(), kMaxFrames, skip + 1);
    return trace;
}

}  // namespace wexafoundation

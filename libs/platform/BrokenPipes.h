#pragma once

#include <csignal>

namespace platform {

// While it lives, a write of the calling thread to a closed connection fails instead of ending the host. For code
// that does not make the writes itself.
class BrokenPipesIgnored {
public:
    BrokenPipesIgnored();
    BrokenPipesIgnored(const BrokenPipesIgnored&) = delete;
    BrokenPipesIgnored& operator=(const BrokenPipesIgnored&) = delete;
    ~BrokenPipesIgnored();

private:
    sigset_t m_brokenPipe;
    sigset_t m_formerMask;
};

}  // namespace platform

#pragma once

#include <cstdint>

namespace wexafoundation {

// A log writes the messages whose level is at most its own.
enum class WexaLogLevel : int32_t { Off = -1, Fatal, Error, Warn, Info, Debug, Trace, All };

}  // namespace wexafoundation

// What a test may ask of the process's memory.
#pragma once

#include <sys/resource.h>

namespace support {

// The sanitizer's allocator keeps what is freed for a while, and its builds run slower.
#ifdef __SANITIZE_ADDRESS__
inline constexpr bool kIsSanitized = true;
#else
inline constexpr bool kIsSanitized = false;
#endif

// The process's peak resident size so far, in KiB.
inline long peakKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace support

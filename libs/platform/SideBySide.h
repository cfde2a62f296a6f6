#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// Most of what a small file costs is the file system's own work, and for different files much of it runs side by side.
// Shares the items [0, count) out in ranges among a few threads, the calling one among them, and returns when all are
// done. Each thread reaches files with the rights of the calling one. A range holds at least `leastPerThread` items;
// the process lends out a few threads in all, so that calls within calls take none beyond them. `work(first, end)` runs
// once per range, and an exception that one of them throws is thrown again here once the others are done.
void sideBySide(size_t count, size_t leastPerThread, const std::function<void(size_t first, size_t end)>& work);

}  // namespace platform

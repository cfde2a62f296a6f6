// Waiting for whichever of several descriptors becomes ready. A failure leaves errno set.
#pragma once

#include <chrono>
#include <optional>

namespace platform {

// What a descriptor is watched for, or is ready for.
struct Readiness {
    int descriptor = 0;
    bool read = false;
    bool write = false;

    bool operator==(const Readiness&) const = default;
};

// The descriptor of a new queue, or -1.
int makeEventQueue();

// Replaces what the queue watches the descriptor for; watching for nothing takes the descriptor off the queue.
bool watchDescriptor(int queue, const Readiness& wanted);

// Waits for one event. After a time-out that is an empty one; after a failure there is none.
std::optional<Readiness> nextEvent(int queue, std::optional<std::chrono::nanoseconds> timeout);

}  // namespace platform

// Facts about the operating system and the running process, and the one way to wait.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct OsVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

enum class Processor { Intel64, Arm64 };

OsVersion osVersion();
Processor processor();

// Whether the process runs translated from another processor's code; nothing when the system cannot tell.
std::optional<bool> isProcessTranslated();

// The user's language tags, the most wanted first, such as "de-CH".
std::vector<std::string> preferredLanguages();

// The user's region setting, such as "de_CH".
std::string localeIdentifier();

// The kernel's id of the calling thread.
int threadId();

// The file of the running program; empty when the system does not tell.
std::string executablePath();

// Waits on purpose, as between two attempts. The machine's description can shorten these waits.
void sleep(std::chrono::nanoseconds duration);

// What is left of a deliberate wait or of a time-out once the machine's description has shortened it.
std::chrono::nanoseconds shortenedWait(std::chrono::nanoseconds duration);

// How long another process may stay silent, shortened like a wait but never below five seconds: a peer that is busy
// with a large piece of work, on a loaded or instrumented machine, sends nothing for that long.
std::chrono::nanoseconds shortenedSilence(std::chrono::nanoseconds limit);

// Has the heap give a large block back to the system as soon as it is freed, as it does when a process starts. The C
// library otherwise raises that size to that of each large block freed, up to 32 MiB, and from then on serves such
// blocks from its heap, where the holes that they leave stay with the process: a large install of the library makes
// and frees many blocks of megabytes.
void returnLargeBlocksWhenFreed();

// Ends the process at once, as a crash or a kill would, when the machine's description names this point ("stop-at"),
// or stops it until it is continued ("pause-at"). Tests use it to interrupt a call between two of its steps, or to act
// as another process would between them.
void checkpoint(const char* point);

}  // namespace platform

// The two ways from a new manager to a working one. After a failure the caller tears the library down.
#pragma once

#include <string>

#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO::StartUp {

// The full start-up. Only the installer agent can count as root. A failure's message names the step.
MoroStatus init(const std::string& sourceName, const std::string& sourceVersion, const std::string& sigraGuid,
                const KivoInitCallback* callbacks);

// Takes the callbacks of the installer's custom hook and begins a session.
void initMoroCHWrapper(const KivoInitCallback* callbacks);

// The custom hook's start-up: the machine's folders and database as root, without users, services or download.
KivoStatus processMoroCHRequest();

// Returns at once: start-up leaves no update to wait for, and the download in the background is not one.
inline void waitUpdateComplete() {}

}  // namespace CORVANE_KIVO::StartUp

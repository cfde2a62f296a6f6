#pragma once

namespace wexafoundation::IWexaThread {

bool IsMain();

// Signals do not cut it short. It is a wait made on purpose, which the machine's description can shorten.
void Sleep(double seconds);

}  // namespace wexafoundation::IWexaThread

#pragma once

#include <functional>

namespace helper {

// Greets the client at a connected socket and answers its requests until it leaves or breaks the protocol. `quit` is
// called before a "QuitServer" is answered.
void serveConnection(int socket, const std::function<void()>& quit);

}  // namespace helper

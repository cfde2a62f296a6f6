#pragma once

#include <functional>
#include <string>

namespace helper {

// Greets the client at a connected socket and answers its requests until it leaves or breaks the protocol. `quit` is
// called before a "QuitServer" is answered.
void serveConnection(int socket, const std::function<void()>& quit);

// The count of the requests answered so far, in all and by call: "3 requests: QuitServer 1 TestConnection 2".
std::string requestsServed();

}  // namespace helper

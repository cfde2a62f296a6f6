#pragma once

#include <stop_token>
#include <string>

namespace CORVANE_KIVO {

// Starts the TLS library, without its configuration file. A download does so by itself.
void prepareTls();

// The body of a successful GET over HTTPS, after at most ten redirects, which must be to HTTPS too. The server's
// chain and name are verified. Every failure throws a Poco::Exception; so does a body that is cut short or is larger
// than any document of the service, and a request to stop, which ends a transfer that is under way.
std::string downloadSecurely(const std::string& url, const std::stop_token& stop);

}  // namespace CORVANE_KIVO

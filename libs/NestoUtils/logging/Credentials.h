// Keeps secrets that a message happens to carry out of the log.
#pragma once

#include <string>
#include <string_view>

namespace nesto {

// Whether the message holds what looks like a JSON web token.
bool holdsAccessToken(std::string_view message);

// Puts "****" for the content of tags such as <password> and <proxyuser>, in whatever letter case they are written.
std::string hideDataOfXMLTag(std::string_view message);

}  // namespace nesto

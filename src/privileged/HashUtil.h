// The hash by which the privileged helper knows that a request comes from the library. Both need an autorelease pool.
#pragma once

#include <string>

namespace wexafoundation {
class IWexaMap;
}

namespace CORVANE_KIVO::utils::HashUtil {

// The first three bytes of each key and of each value, in the map's order and without the "hash" entry. So little of
// them, because that is what the helper digests.
std::string getHashContentFromRequestMap(const wexafoundation::IWexaMap* parameters);

// The salted SHA-256 of the call name and that text. A failure is logged and gives an empty text.
std::string getRequestHash(const std::string& call, const wexafoundation::IWexaMap* parameters);

}  // namespace CORVANE_KIVO::utils::HashUtil

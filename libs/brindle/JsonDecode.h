#pragma once

#include <ios>
#include <string>

#include "brindle/JsonValue.h"

namespace brindle::serialize {

struct JsonParseError {
    // At or just after the offending character.
    std::streampos position{};
    std::string message;
};

constexpr unsigned int kNoLimit = 0;
constexpr unsigned int kUsualDepthLimit = 500;

// Reads one object or array, which must be all that is left in the stream. Every number becomes the double nearest to
// it, zero when it is too small for any; one too large is an error. Of two members with one name the later holds.
// Containers may lie `maxDepth` levels below the root, and a list may hold `maxList` + 1 elements. On false `error`
// says why and `out` holds what was read so far; on true `error` is untouched.
bool JsonDecode(JsonValue& out, std::istream& in, JsonParseError& error, unsigned int maxDepth = kUsualDepthLimit,
                unsigned int maxList = kNoLimit);

}  // namespace brindle::serialize

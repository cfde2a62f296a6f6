/*
 * Decodes arbitrary bytes as JSON from a stream; neither the value nor the error is examined.
 */
#include <sstream>

#include "brindle/JsonDecode.h"
#include "fuzz/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brindle::serialize;
    std::istringstream stream{std::string(fuzz::bytesOf(data, size))};
    JsonValue value;
    JsonParseError error;
    JsonDecode(value, stream, error);
    return 0;
}

// JSON text from values. Texts are written byte for byte, with only quotes, backslashes and control characters escaped.
#pragma once

#include <string>

#include "brindle/JsonValue.h"

namespace brindle::serialize {

// Replaces `out` with the text of a value of any type: without white space, or, when `pretty`, indented by four spaces.
void JsonEncode(const JsonValue& value, std::string& out, bool pretty = false);

// The quoted and escaped literal.
std::string JsonEncode(const std::string& text);
std::string JsonEncode(const char* text);

// A whole number in the 64-bit range has all its digits and no ".0", any other has the fewest digits that read back as
// exactly that number, and NaN and infinity are null.
std::string JsonEncode(double number);

std::string JsonEncode(bool flag);
std::string JsonEncodeNull();

}  // namespace brindle::serialize

#pragma once

#include "wexafoundation/text/String.h"

namespace wexafoundation::WexaURLEncoder {

// Keeps letters, digits and "-._~", and writes any other byte as "%" and two lower-case hexadecimal digits.
IWexaString* Encode(const char* text, bool spaceAsPlus);

// Reads "+" as a blank, and the decoded bytes as UTF-8. An escape that reads as zero ends the text.
IWexaString* Decode(const char* text);

}  // namespace wexafoundation::WexaURLEncoder

// What takes knowledge of Unicode. Texts are UTF-8; one of 2 GiB or more counts as invalid.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

bool isValidUtf8(std::string_view text);

// The canonical composition (NFC); nothing for an invalid text.
std::optional<std::string> precomposed(std::string_view text);

// The text in a file's bytes, which are UTF-8 unless a byte-order mark says otherwise. The mark is dropped.
std::optional<std::string> decodeText(std::string_view bytes);

}  // namespace platform

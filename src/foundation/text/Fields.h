// The fixed text fields of the public records. A text that fills its field has no terminator.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace CORVANE_KIVO {

// Cuts a text that is too long, and fills the rest of the field with zeros.
inline void fillField(std::span<char> field, std::string_view text) {
    std::ranges::fill(field, '\0');
    text.copy(field.data(), field.size());
}

// Never reads past the field.
inline std::string textOfField(std::span<const char> field) {
    return {field.begin(), std::ranges::find(field, '\0')};
}

}  // namespace CORVANE_KIVO

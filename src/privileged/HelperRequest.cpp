#include "privileged/HelperRequest.h"

#include <algorithm>

#include <rapidjson/encodings.h>
#include <rapidjson/memorystream.h>

namespace CORVANE_KIVO {
namespace {

bool isUtf8(std::string_view text) {
    // Most texts are plain ASCII, which is UTF-8 with no decoding: only the part from the first other byte on needs it.
    constexpr unsigned char kFirstBeyondASCII = 0x80;
    const auto rest =
        std::ranges::find_if(text, [](char byte) { return static_cast<unsigned char>(byte) >= kFirstBeyondASCII; });
    text.remove_prefix(rest - text.begin());
    rapidjson::MemoryStream bytes(text.data(), text.size());
    for (unsigned codePoint = 0; bytes.Tell() < text.size();) {
        if (!rapidjson::UTF8<>::Decode(bytes, &codePoint))
            return false;
    }
    return true;
}

}  // namespace

bool HelperRequest::isWellFormed() const {
    return std::ranges::all_of(parameters, [](const Parameter& parameter) {
        const auto* text = std::get_if<std::string_view>(&parameter.value);
        return !text || isUtf8(*text);
    });
}

}  // namespace CORVANE_KIVO

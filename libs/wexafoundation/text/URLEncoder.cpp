#include "wexafoundation/text/URLEncoder.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "wexafoundation/core/Assert.h"
#include "wexafoundation/text/UTF16Builder.h"

namespace wexafoundation::WexaURLEncoder {
namespace {

constexpr std::string_view kUnreservedMarks = "-._~";
constexpr size_t kEscapeDigits = 2;
constexpr int kHexadecimal = 16;

}  // namespace

IWexaString* Encode(const char* text, bool spaceAsPlus) {
    impl::UTF16BuilderT<> encoded;
    for (const char character : std::string_view(WexaAssert::NotNull(text))) {
        const auto byte = static_cast<unsigned char>(character);
        if (std::isalnum(byte) || kUnreservedMarks.find(character) != std::string_view::npos)
            encoded.AppendChar(byte);
        else if (character == ' ' && spaceAsPlus)
            encoded.AppendChar('+');
        else
            encoded.AppendFormat("%%%02x", byte);
    }
    return encoded.ToString();
}

IWexaString* Decode(const char* text) {
    const std::string_view encoded = WexaAssert::NotNull(text);
    std::string bytes;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + kEscapeDigits < encoded.size()) {
            const std::string digits(encoded.substr(i + 1, kEscapeDigits));
            bytes += static_cast<char>(std::strtol(digits.c_str(), nullptr, kHexadecimal));
            i += kEscapeDigits;
        } else {
            bytes += encoded[i] == '+' ? ' ' : encoded[i];
        }
    }
    return IWexaString::UTF8String(bytes.c_str());
}

}  // namespace wexafoundation::WexaURLEncoder

/*
 * Checks, composes and decodes text with ICU, with UTF-16 as the form in between. Bytes go through
 * toUtf16, which refuses malformed input, and come back through toUtf8; both rely on convert for
 * sizing and filling the result. An invalid text gives nothing at each step, and the public
 * functions pass that on.
 */
#include "platform/Unicode.h"

#include <cstdint>
#include <memory>
#include <utility>

#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace platform {
namespace {

constexpr char kUtf8[] = "UTF-8";

// Runs one of ICU's conversions twice: once to learn the length, once to fill the text.
template <typename Output, typename Input, typename Conversion>
std::optional<Output> convert(const Input& input, Conversion conversion) {
    // ICU counts lengths in int32_t, so a longer input could not be described to it.
    if (input.size() > INT32_MAX)
        return std::nullopt;
    // An empty input would not overflow the empty buffer below and would be taken for a failure.
    if (input.empty())
        return Output();
    const auto inputLength = static_cast<int32_t>(input.size());

    auto error = U_ZERO_ERROR;
    const int32_t length = conversion(nullptr, 0, input.data(), inputLength, &error);
    // With no room at all, overflow is the expected outcome; any other status means that the input
    // cannot be converted.
    if (error != U_BUFFER_OVERFLOW_ERROR)
        return std::nullopt;

    // ICU functions do nothing when the status they are given already holds a failure.
    error = U_ZERO_ERROR;
    // There is no room for a terminating zero. ICU reports that as a warning, which U_SUCCESS
    // accepts.
    Output output(static_cast<size_t>(length), {});
    conversion(output.data(), length, input.data(), inputLength, &error);
    return U_SUCCESS(error) ? std::optional(std::move(output)) : std::nullopt;
}

std::optional<std::u16string> toUtf16(std::string_view bytes, const char* encoding) {
    auto error = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(encoding, &error), ucnv_close);
    // By default ICU puts a substitute character for malformed bytes; this callback makes them an
    // error instead, which the validity check depends on.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error))
        return std::nullopt;
    return convert<std::u16string>(bytes,
                                   [&](auto... arguments) { return ucnv_toUChars(converter.get(), arguments...); });
}

std::optional<std::string> toUtf8(const std::u16string& text) {
    return convert<std::string>(text, [](char* output, int32_t capacity, auto... input) {
        int32_t length = 0;
        // The function returns the buffer and not the length, so the length comes out through a
        // parameter.
        u_strToUTF8(output, capacity, &length, input...);
        return length;
    });
}

const char* encodingOf(std::string_view bytes) {
    using namespace std::string_view_literals;
    // The UTF-32LE mark begins with the UTF-16LE one and must be tried first. The sv suffix keeps
    // the zero bytes, at which a plain literal would end.
    constexpr std::pair<std::string_view, const char*> kMarks[] = {{"\xFF\xFE\0\0"sv, "UTF-32LE"},
                                                                   {"\0\0\xFE\xFF"sv, "UTF-32BE"},
                                                                   {"\xFF\xFE", "UTF-16LE"},
                                                                   {"\xFE\xFF", "UTF-16BE"}};
    for (const auto& [mark, encoding] : kMarks) {
        if (bytes.starts_with(mark))
            return encoding;
    }
    return kUtf8;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    return toUtf16(text, kUtf8).has_value();
}

std::optional<std::string> precomposed(std::string_view text) {
    auto error = U_ZERO_ERROR;
    // The instance belongs to ICU and must not be freed.
    const UNormalizer2* nfc = unorm2_getNFCInstance(&error);
    const auto wide = toUtf16(text, kUtf8);
    if (U_FAILURE(error) || !wide)
        return std::nullopt;
    const auto composed = convert<std::u16string>(
        *wide, [&](UChar* output, int32_t capacity, const UChar* input, int32_t length, UErrorCode* status) {
            return unorm2_normalize(nfc, input, length, output, capacity, status);
        });
    return composed ? toUtf8(*composed) : std::nullopt;
}

std::optional<std::string> decodeText(std::string_view bytes) {
    auto wide = toUtf16(bytes, encodingOf(bytes));
    if (!wide)
        return std::nullopt;
    // The mark arrives as an ordinary first character: FF FE 41 00 decodes to U+FEFF and "A", and
    // "A" is left.
    if (wide->starts_with(u'\uFEFF'))
        wide->erase(0, 1);
    return toUtf8(*wide);
}

}  // namespace platform

#include "api/Buffers.h"

namespace CORVANE_KIVO {

KivoStatus copyText(std::string_view text, char* buffer, size_t size) {
    if (text.size() >= size)
        return kErrBufferTooSmall;
    copyCutText(text, buffer, size);
    return kSuccess;
}

void copyCutText(std::string_view text, char* buffer, size_t size) {
    buffer[text.copy(buffer, size - 1)] = '\0';
}

KivoStatus copyTexts(const std::vector<std::string>& texts, char** buffers, size_t capacity, size_t size) {
    if (texts.size() > capacity || std::ranges::any_of(texts, [&](const auto& text) { return text.size() >= size; }))
        return kErrBufferTooSmall;
    if (std::count(buffers, buffers + texts.size(), nullptr) > 0)
        return kErrMissingArgument;
    for (const auto& text : texts)
        copyCutText(text, *buffers++, size);
    return kSuccess;
}

KivoStatus returnText(const Result<std::string>& text, unsigned long size, char* buffer, unsigned long* length) {
    if (text.failed()) {
        if (length)
            *length = 0;
        return text.status;
    }
    const auto status = buffer ? copyText(text.value, buffer, size) : kSuccess;
    if (status >= 0 && length)
        *length = text.value.size() + 1;
    return status;
}

}  // namespace CORVANE_KIVO

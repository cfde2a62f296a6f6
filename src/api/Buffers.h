// How results reach the host's buffers. Every size counts the terminator. The fields of a record are filled with
// "foundation/text/Fields.h".
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO {

// The text and its terminator; or kErrBufferTooSmall, and nothing is written.
KivoStatus copyText(std::string_view text, char* buffer, size_t size);

// As much of the text as fits before a terminator.
void copyCutText(std::string_view text, char* buffer, size_t size);

// Each text into the next of `capacity` buffers of `size` bytes. Nothing is written unless all fit
// (kErrBufferTooSmall) and have a buffer (kErrMissingArgument).
KivoStatus copyTexts(const std::vector<std::string>& texts, char** buffers, size_t capacity, size_t size);

// All items; or kErrBufferTooSmall, and nothing is written.
template <typename Item, typename Slot>
KivoStatus copyItems(const std::vector<Item>& items, Slot* array, size_t capacity) {
    if (items.size() > capacity)
        return kErrBufferTooSmall;
    std::ranges::copy(items, array);
    return kSuccess;
}

// Passes on the status of the read that found a number, which is written only after a success.
inline KivoStatus returnCount(KivoStatus status, size_t found, unsigned long& count) {
    if (status >= 0)
        count = found;
    return status;
}

// The rule of the text getters; either pointer may be null. The length becomes the size that the text needs, 1 for an
// empty text, or 0 when the read failed. A buffer that is too small leaves both as they were.
KivoStatus returnText(const Result<std::string>& text, unsigned long size, char* buffer, unsigned long* length);

}  // namespace CORVANE_KIVO

// How the library writes to its log. Formats are literals; text from outside is only ever an argument.
// None of these throws or changes errno, and a line that the level hides is not formatted.
#pragma once

#include <string_view>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

// Priorities 0 to 5, in this order.
[[gnu::format(printf, 1, 2)]] void logFatal(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void logError(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void logWarning(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void logInfo(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void logDebug(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void logTrace(const char* format, ...);

// Logs an error and returns `status`.
[[gnu::format(printf, 2, 3)]] KivoStatus logAndReturn(KivoStatus status, const char* format, ...);

// A literal whose only conversion is one "%d"; anything else does not compile.
struct StatusFormat {
    consteval StatusFormat(const char* literal) : text(literal) {
        const std::string_view format = literal;
        if (format.find("%d") == std::string_view::npos || format.find('%') != format.rfind('%'))
            throw "the format must hold one %d and no other conversion";
    }

    const char* text;
};

// Logs an error that states the status, and returns the status.
inline KivoStatus logFailure(KivoStatus status, StatusFormat format) {
    return logAndReturn(status, format.text, status);
}

}  // namespace CORVANE_KIVO

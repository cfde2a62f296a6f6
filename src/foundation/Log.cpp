#include "foundation/Log.h"

#include "foundation/Logger.h"

// Logs `format` with the variable arguments behind it, which only a macro can reach. The level is tested before the
// logger is touched: destructors that run as the process ends may log when it is gone.
#define LOG_AT(priority)                                                                    \
    if (Utils::CLogger::shouldLog(Utils::LoggerPriority::priority)) {                       \
        va_list args;                                                                       \
        va_start(args, format);                                                             \
        Utils::CLogger::getInstance()->vlog(Utils::LoggerPriority::priority, format, args); \
        va_end(args);                                                                       \
    }

namespace CORVANE_KIVO {

void logFatal(const char* format, ...) {
    LOG_AT(Fatal);
}

void logError(const char* format, ...) {
    LOG_AT(Error);
}

void logWarning(const char* format, ...) {
    LOG_AT(Warning);
}

void logInfo(const char* format, ...) {
    LOG_AT(Info);
}

void logDebug(const char* format, ...) {
    LOG_AT(Debug);
}

void logTrace(const char* format, ...) {
    LOG_AT(Trace);
}

KivoStatus logAndReturn(KivoStatus status, const char* format, ...) {
    LOG_AT(Error);
    return status;
}

}  // namespace CORVANE_KIVO

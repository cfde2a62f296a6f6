#include "NestoUtils/LogSink.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "NestoUtils/logging/Logger.h"

namespace NestoUtils {
namespace {

using nesto::Log_Level;

LogFunction nestoUtilsLogMessageFnPtr = nullptr;
nesto::Logger* nestoUtilsLogger = nullptr;

[[gnu::format(printf, 1, 0)]] std::string formatted(const char* format, va_list arguments) {
    va_list measured;
    va_copy(measured, arguments);
    std::string text(static_cast<size_t>(std::max(0, std::vsnprintf(nullptr, 0, format, measured))), '\0');
    va_end(measured);
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

[[gnu::format(printf, 4, 0)]] void report(nesto::Logger* logger, Log_Level level, const char* component,
                                          const char* format, va_list arguments) {
    if (!logger && nestoUtilsLogMessageFnPtr)
        nestoUtilsLogMessageFnPtr(static_cast<int>(level), "NestoUtils", component, "", "", "%s",
                                  formatted(format, arguments).c_str());
    else if (auto* target = logger ? logger : nestoUtilsLogger)
        target->log(level, "", component, "%s", formatted(format, arguments).c_str());
}

}  // namespace

// Reports the variable arguments behind `format`, which only a macro can reach.
#define REPORT_AT(level)                                   \
    va_list arguments;                                     \
    va_start(arguments, format);                           \
    report(logger, level, m_component, format, arguments); \
    va_end(arguments)

bool SetLogger(void* logFunction, void* logger) {
    nestoUtilsLogMessageFnPtr = reinterpret_cast<LogFunction>(logFunction);
    nestoUtilsLogger = static_cast<nesto::Logger*>(logger);
    return true;
}

void Reporter::trace(nesto::Logger* logger, const char* format, ...) const {
    REPORT_AT(Log_Level::Trace);
}

void Reporter::debug(nesto::Logger* logger, const char* format, ...) const {
    REPORT_AT(Log_Level::Debug);
}

void Reporter::info(nesto::Logger* logger, const char* format, ...) const {
    REPORT_AT(Log_Level::Info);
}

void Reporter::warn(nesto::Logger* logger, const char* format, ...) const {
    REPORT_AT(Log_Level::Warn);
}

void Reporter::error(nesto::Logger* logger, const char* format, ...) const {
    REPORT_AT(Log_Level::Error);
}

}  // namespace NestoUtils

// The foundation's own small log, for its diagnostics. It has nothing to do with the library's log file.
#pragma once

#include <cstdarg>

#include "wexafoundation/core/LogLevel.h"
#include "wexafoundation/core/Type.h"

namespace wexafoundation {

// Writes each message that passes its level as one line in one write, and throws when that fails. Formats are those
// of IWexaStringAppender::AppendFormat.
class IWexaLog : public IWexaType {
public:
    using Level = WexaLogLevel;

    static IWexaLog* StdErrLog();
    // A log in a UTF-8 file, which begins with a byte-order mark.
    static IWexaLog* FileLog(const IWexaString* path, bool append);

    // Info at first.
    virtual Level LogLevel() const = 0;
    virtual void SetLogLevel(Level level) = 0;

    virtual void LogMsg(Level level, const IWexaString* message) = 0;
    virtual void LogV(Level level, const char* format, va_list arguments) = 0;
    void Log(Level level, const char* format, ...);
};

// The process's current log.
namespace WexaLog {

// The standard-error log, until another is set.
IWexaLog* Default();
// No other thread may be logging meanwhile.
void SetDefault(IWexaLog* log);

void Fatal(const char* format, ...);
void Error(const char* format, ...);
void Warn(const char* format, ...);
void Info(const char* format, ...);
void Debug(const char* format, ...);
void Trace(const char* format, ...);
void Log(IWexaLog::Level level, const char* format, ...);
void LogV(IWexaLog::Level level, const char* format, va_list arguments);
void Log(IWexaLog::Level level, const IWexaString* message);

// Writes the object's description, even to a log that is switched off.
void Show(const IWexaType* object);

}  // namespace WexaLog
}  // namespace wexafoundation

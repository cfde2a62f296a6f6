#pragma once

#include <cstdarg>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "NestoUtils/logging/LogEntry.h"

namespace nesto {

class LogTargetBase;

// The process's log targets by identifier. It owns none of them and takes no lock: callers serialise their use.
class LoggingCore {
public:
    static LoggingCore& getInstance();

    // False when the target cannot open. One that is registered already opens again but is not counted twice.
    bool registerTarget(LogTargetBase* target);

    // The target closes with its last registration. False when its identifier holds only other targets.
    bool unregisterTarget(LogTargetBase* target);

    // Each hands a line or a header to the identifier's targets in the order of registration; the targets filter.
    void log(const char* targetIdentifier, const LogEntry& entry, const char* format, va_list args);
    void log(const char* targetIdentifier, const LogEntry& entry, const char* text);
    void logHeader(const char* targetIdentifier, Log_Level level, const LogOrigin& origin, const stLogHeader* header);

    // The process id in decimal.
    static std::string generateSessionId();

private:
    LoggingCore() = default;

    std::span<LogTargetBase* const> targetsOf(const char* identifier) const;

    std::map<std::string, std::vector<LogTargetBase*>, std::less<>> m_targets;
};

}  // namespace nesto

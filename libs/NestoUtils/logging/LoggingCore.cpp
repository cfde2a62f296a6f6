#include "NestoUtils/logging/LoggingCore.h"

#include <unistd.h>

#include <algorithm>

#include "NestoUtils/logging/LogTargetBase.h"
#include "NestoUtils/logging/LogUtils.h"

namespace nesto {

LoggingCore& LoggingCore::getInstance() {
    static LoggingCore instance;
    return instance;
}

bool LoggingCore::registerTarget(LogTargetBase* target) {
    if (!target || !target->onRegisterTarget())
        return false;
    auto& targets = m_targets[target->getIdentifier()];
    if (std::ranges::find(targets, target) == targets.end()) {
        target->incrementRefCount();
        targets.push_back(target);
    }
    return true;
}

bool LoggingCore::unregisterTarget(LogTargetBase* target) {
    if (!target)
        return false;
    const auto entry = m_targets.find(target->getIdentifier());
    if (entry == m_targets.end())
        return true;
    if (std::erase(entry->second, target) == 0)
        return false;
    if (entry->second.empty())
        m_targets.erase(entry);
    target->decrementRefCount();
    return target->getRefCount() != 0 || target->onUnregisterTarget();
}

void LoggingCore::log(const char* targetIdentifier, const LogEntry& entry, const char* format, va_list args) {
    for (auto* target : targetsOf(targetIdentifier)) {
        // One use spends an argument list.
        va_list copy;
        va_copy(copy, args);
        target->writeLog(entry, format, &copy, true);
        va_end(copy);
    }
}

void LoggingCore::log(const char* targetIdentifier, const LogEntry& entry, const char* text) {
    for (auto* target : targetsOf(targetIdentifier))
        target->writeLog(entry, text, nullptr, true);
}

void LoggingCore::logHeader(const char* targetIdentifier, Log_Level level, const LogOrigin& origin,
                            const stLogHeader* header) {
    for (auto* target : targetsOf(targetIdentifier))
        target->logHeader(level, origin, header, true);
}

std::string LoggingCore::generateSessionId() {
    return getStringFromInt(::getpid());
}

std::span<LogTargetBase* const> LoggingCore::targetsOf(const char* identifier) const {
    const auto entry = identifier ? m_targets.find(identifier) : m_targets.end();
    if (entry == m_targets.end())
        return {};
    return entry->second;
}

}  // namespace nesto

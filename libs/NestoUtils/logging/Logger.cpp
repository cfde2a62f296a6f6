#include "NestoUtils/logging/Logger.h"

#include "NestoUtils/logging/LoggingCore.h"

// Runs a call that takes `args`, the variable arguments behind `format`. Only a macro can reach those.
#define WITH_ARGS(call)     \
    va_list args;           \
    va_start(args, format); \
    call;                   \
    va_end(args)

namespace nesto {

Logger::Logger(const char* targetIdentifier, const char* sessionId, const char* domain, const char* subDomain,
               const char* component)
    : m_core(&LoggingCore::getInstance()) {
    setTargetIdentifier(targetIdentifier);
    setSessionId(sessionId);
    setDomain(domain);
    setSubDomain(subDomain);
    setComponent(component);
}

void Logger::trace(const char* format, ...) {
    WITH_ARGS(logit(Log_Level::Trace, "", "", format, args));
}

void Logger::debug(const char* format, ...) {
    WITH_ARGS(logit(Log_Level::Debug, "", "", format, args));
}

void Logger::info(const char* format, ...) {
    WITH_ARGS(logit(Log_Level::Info, "", "", format, args));
}

void Logger::warn(const char* field1, const char* format, ...) {
    WITH_ARGS(logit(Log_Level::Warn, field1, "", format, args));
}

void Logger::error(const char* field1, const char* format, ...) {
    WITH_ARGS(logit(Log_Level::Error, field1, "", format, args));
}

void Logger::fatal(const char* field1, const char* format, ...) {
    WITH_ARGS(logit(Log_Level::Fatal, field1, "", format, args));
}

void Logger::log(Log_Level level, const char* field1, const char* field2, const char* format, ...) {
    WITH_ARGS(logit(level, field1, field2, format, args));
}

void Logger::logit(Log_Level level, const char* field1, const char* field2, const char* format, va_list args) {
    _sendToRegisteredTarget(level, field1 ? field1 : "", field2, m_component.c_str(), format, args);
}

void Logger::logTrace(const char* component, const char* format, ...) {
    WITH_ARGS(_sendToRegisteredTarget(Log_Level::Trace, "", "", component, format, args));
}

void Logger::logDebug(const char* component, const char* format, ...) {
    WITH_ARGS(_sendToRegisteredTarget(Log_Level::Debug, "", "", component, format, args));
}

void Logger::logInfo(const char* component, const char* format, ...) {
    WITH_ARGS(_sendToRegisteredTarget(Log_Level::Info, "", "", component, format, args));
}

void Logger::logWarn(const char* component, const char* field1, const char* format, ...) {
    WITH_ARGS(_sendToRegisteredTarget(Log_Level::Warn, field1, "", component, format, args));
}

void Logger::logError(const char* component, const char* field1, const char* format, ...) {
    WITH_ARGS(_sendToRegisteredTarget(Log_Level::Error, field1, "", component, format, args));
}

void Logger::logFatal(const char* component, const char* field1, const char* format, ...) {
    WITH_ARGS(_sendToRegisteredTarget(Log_Level::Fatal, field1, "", component, format, args));
}

void Logger::logHeader(const stLogHeader* header) {
    m_core->logHeader(m_targetIdentifier.c_str(), Log_Level::Info, originFor(m_component.c_str()), header);
}

bool Logger::assign(std::string& field, const char* text) {
    if (text)
        field = text;
    return text != nullptr;
}

LogOrigin Logger::originFor(const char* component) const {
    return {m_sessionId.c_str(), m_domain.c_str(), m_subDomain.c_str(), component};
}

void Logger::_sendToRegisteredTarget(Log_Level level, const char* field1, const char* field2, const char* component,
                                     const char* format, va_list args) {
    if (component && field1)
        m_core->log(m_targetIdentifier.c_str(), {level, originFor(component), field1, field2}, format, args);
}

}  // namespace nesto

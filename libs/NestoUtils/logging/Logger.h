// The front end of the logging core: printf-style lines that all carry one set of fixed fields.
#pragma once

#include <cstdarg>
#include <string>

#include "NestoUtils/logging/LogEntry.h"

namespace nesto {

class LoggingCore;

// A line without a format is dropped. Hosts hand loggers to the utilities, so the order of the operations is fixed.
class AbstractLogger {
public:
    // These speak for the logger's own component; a null field is left empty.
    [[gnu::format(printf, 2, 3)]] virtual void trace(const char* format, ...) = 0;
    [[gnu::format(printf, 2, 3)]] virtual void debug(const char* format, ...) = 0;
    [[gnu::format(printf, 2, 3)]] virtual void info(const char* format, ...) = 0;
    [[gnu::format(printf, 3, 4)]] virtual void warn(const char* field1, const char* format, ...) = 0;
    [[gnu::format(printf, 3, 4)]] virtual void error(const char* field1, const char* format, ...) = 0;
    [[gnu::format(printf, 3, 4)]] virtual void fatal(const char* field1, const char* format, ...) = 0;
    [[gnu::format(printf, 5, 6)]] virtual void log(Log_Level level, const char* field1, const char* field2,
                                                   const char* format, ...) = 0;
    virtual void logit(Log_Level level, const char* field1, const char* field2, const char* format, va_list args) = 0;

    // These speak for the given component; a null component or field drops the line.
    [[gnu::format(printf, 3, 4)]] virtual void logTrace(const char* component, const char* format, ...) = 0;
    [[gnu::format(printf, 3, 4)]] virtual void logDebug(const char* component, const char* format, ...) = 0;
    [[gnu::format(printf, 3, 4)]] virtual void logInfo(const char* component, const char* format, ...) = 0;
    [[gnu::format(printf, 4, 5)]] virtual void logWarn(const char* component, const char* field1, const char* format,
                                                       ...) = 0;
    [[gnu::format(printf, 4, 5)]] virtual void logError(const char* component, const char* field1, const char* format,
                                                        ...) = 0;
    [[gnu::format(printf, 4, 5)]] virtual void logFatal(const char* component, const char* field1, const char* format,
                                                        ...) = 0;

protected:
    ~AbstractLogger() = default;
};

// Sends its lines to the targets that are registered under its target identifier. Callers serialise their use.
class Logger : public AbstractLogger {
public:
    // A null text leaves its field empty.
    explicit Logger(const char* targetIdentifier, const char* sessionId = nullptr, const char* domain = nullptr,
                    const char* subDomain = nullptr, const char* component = nullptr);

    // A null text changes nothing and answers false.
    bool setTargetIdentifier(const char* text) { return assign(m_targetIdentifier, text); }
    bool setSessionId(const char* text) { return assign(m_sessionId, text); }
    bool setDomain(const char* text) { return assign(m_domain, text); }
    bool setSubDomain(const char* text) { return assign(m_subDomain, text); }
    bool setComponent(const char* text) { return assign(m_component, text); }

    const std::string& getTargetIdentifier() const { return m_targetIdentifier; }
    const std::string& getSessionId() const { return m_sessionId; }
    const std::string& getDomain() const { return m_domain; }
    const std::string& getSubDomain() const { return m_subDomain; }
    const std::string& getComponent() const { return m_component; }

    void trace(const char* format, ...) override;
    void debug(const char* format, ...) override;
    void info(const char* format, ...) override;
    void warn(const char* field1, const char* format, ...) override;
    void error(const char* field1, const char* format, ...) override;
    void fatal(const char* field1, const char* format, ...) override;
    void log(Log_Level level, const char* field1, const char* field2, const char* format, ...) override;
    void logit(Log_Level level, const char* field1, const char* field2, const char* format, va_list args) override;

    void logTrace(const char* component, const char* format, ...) override;
    void logDebug(const char* component, const char* format, ...) override;
    void logInfo(const char* component, const char* format, ...) override;
    void logWarn(const char* component, const char* field1, const char* format, ...) override;
    void logError(const char* component, const char* field1, const char* format, ...) override;
    void logFatal(const char* component, const char* field1, const char* format, ...) override;

    // Has each target write the header, or its default one when there is none, at the level Info.
    void logHeader(const stLogHeader* header);

private:
    static bool assign(std::string& field, const char* text);
    LogOrigin originFor(const char* component) const;
    void _sendToRegisteredTarget(Log_Level level, const char* field1, const char* field2, const char* component,
                                 const char* format, va_list args);

    LoggingCore* m_core;
    std::string m_sessionId;
    std::string m_domain;
    std::string m_subDomain;
    std::string m_component;
    std::string m_targetIdentifier;
};

}  // namespace nesto

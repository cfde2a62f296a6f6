#pragma once

#include <atomic>
#include <cstdarg>
#include <string>

#include "NestoUtils/logging/LogEntry.h"
#include "platform/FileDescriptor.h"

namespace nesto {

// A place for log lines. Its owner sets the file and the level, registers it with the core, and unregisters it before
// destroying it.
class LogTargetBase {
public:
    explicit LogTargetBase(const char* identifier = nullptr);
    virtual ~LogTargetBase() = default;

    // Opens the target's file on the stream.
    virtual bool SetStreamHandle(platform::FileDescriptor& stream) = 0;

    virtual bool onRegisterTarget() = 0;
    virtual bool onUnregisterTarget() = 0;

    // Without `args` the format is the message as it stands; without a format there is no line. `takeLock` is false
    // for a caller that holds the target's lock already.
    virtual void writeLog(const LogEntry& entry, const char* format, va_list* args, bool takeLock) = 0;

    // A null header stands for the target's default one.
    virtual void logHeader(Log_Level level, const LogOrigin& origin, const stLogHeader* header, bool takeLock) = 0;

    // A null text changes nothing and answers false.
    bool setIdentifier(const char* identifier);
    const std::string& getIdentifier() const { return m_identifier; }

    // A marker file in the console user's "Library/Logs" makes the level more verbose than asked: "<name>.trace",
    // "<name>.debug", "asu.trace" or "asu.debug", whichever is found first.
    void setLogLevel(Log_Level level);
    Log_Level getLogLevel() const { return m_level; }

    // Chooses the file and makes it when it is missing. No name keeps the present one; no folder means the default
    // folder. A failure, such as a name with a "/" in it, disables the target until the next success.
    bool setLogFile(const char* fileName, const char* folder);

    // How many registrations hold the target.
    void incrementRefCount() { ++m_refCount; }
    void decrementRefCount() { --m_refCount; }
    int getRefCount() const { return m_refCount; }

protected:
    void setDefaultValues();

    std::string m_separator;
    std::string m_fileName;
    std::string m_filePath;
    platform::FileDescriptor m_stream;
    bool m_enabled = true;
    bool m_registered = false;

private:
    bool choosePath(const char* fileName, const char* folder);

    std::string m_identifier;
    Log_Level m_level = Log_Level::Info;
    std::atomic<int> m_refCount = 0;
};

}  // namespace nesto

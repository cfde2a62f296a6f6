#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "NestoUtils/logging/BinaryLock.h"
#include "NestoUtils/logging/LogTargetBase.h"

namespace nesto {

// A log file that several processes write at once. Lines are written whole under a lock that they all share; the file
// is rotated when it has grown large, and is never written through a link. Threads serialise their own use.
class LogTargetDefault final : public LogTargetBase {
public:
    // With the file's path, this names the lock.
    static constexpr int kLockProjectId = 11;

    explicit LogTargetDefault(const char* identifier);

    // Opens for appending. A new file is writable for every user.
    bool SetStreamHandle(platform::FileDescriptor& stream) override;

    // Places the file in the login user's "Library/Logs".
    bool SetStreamPath(const std::string& fileName);

    bool onRegisterTarget() override;
    bool onUnregisterTarget() override;

    // An expanded message is cut at 4094 characters. A line that the lock cannot cover is dropped.
    void writeLog(const LogEntry& entry, const char* format, va_list* args, bool takeLock) override;
    void logHeader(Log_Level level, const LogOrigin& origin, const stLogHeader* header, bool takeLock) override;

    // Moves the file to a time-stamped name that is free. An open stream goes on writing to it there.
    bool renameLogFile();
    const std::string& getRenamedFilePath() const { return m_renamedFilePath; }

    // The rotation check, for a caller that holds the lock. A file that has reached the size that goes with the level
    // is copied to a time-stamped name and emptied. False when its size is unknown or it cannot be opened again.
    bool SegmentLogFile();

    // Closes the stream and empties the file.
    bool cleanFile();

    // Both delete all in the log's folder that begins with the log's name, except the log and its copies of the last
    // `n` days. The second then keeps only the `n` newest of those copies.
    void removeLogFilesBeforeNDays(int n) const;
    void removeLogFilesExceptLastN(int n) const;

    static const char* getLogLevelString(Log_Level level);

private:
    void initializeHeader();
    void WriteStream(std::string line);
    std::string formatLog(const LogEntry& entry, std::string_view message);
    std::string getTimeStr(uint64_t timestampMs);
    std::string getCurrentThreadID() const;

    std::optional<BinaryLock> m_lock;
    stLogHeader m_header;
    bool m_headerPending = false;
    bool m_withThreadId;
    std::string m_renamedFilePath;
    time_t m_segmentTime = 0;  // of the last rotation check
    time_t m_lastLineTime = 0;
};

}  // namespace nesto

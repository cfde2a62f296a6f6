#pragma once

#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>

namespace nesto {
class LogTargetDefault;
}  // namespace nesto

namespace CORVANE_KIVO::Utils {

// Any other value counts as Error.
enum class LoggerPriority : unsigned { Fatal, Error, Warning, Info, Debug, Trace };

// The library's one log, for all threads. Lines are written through "foundation/Log.h"; this class opens, tunes and
// closes it. Nothing is written while it is not open.
class CLogger {
public:
    static constexpr char kFileName[] = "DAVU.log";

    static const std::shared_ptr<CLogger>& getInstance();

    CLogger();
    ~CLogger();

    // Opens the log in an existing folder, at Warning, with `domain` in every line. Later calls change nothing until
    // terminate(). In a folder that cannot be used the lines are lost without a word.
    void initialize(const std::string& logFolder, const std::string& domain);
    void terminate();

    // The marker files of nesto::LogTargetBase can overrule the priority. A log that is not open stays at Warning.
    void setLevel(LoggerPriority priority);
    LoggerPriority getLevel() const;

    // Takes no lock, and may be asked also while the process ends.
    static bool shouldLog(LoggerPriority priority);

    // These neither throw nor change errno.
    [[gnu::format(printf, 3, 4)]] void log(LoggerPriority priority, const char* format, ...);
    [[gnu::format(printf, 3, 0)]] void vlog(LoggerPriority priority, const char* format, va_list args);

private:
    void applyLevel(LoggerPriority priority);

    std::mutex m_mutex;
    std::unique_ptr<nesto::LogTargetDefault> m_target;  // null while the log is not open
    class CoreLogger;
    std::unique_ptr<CoreLogger> m_logger;
};

}  // namespace CORVANE_KIVO::Utils

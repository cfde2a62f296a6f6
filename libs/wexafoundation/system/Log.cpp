#include "wexafoundation/system/Log.h"

#include <array>
#include <atomic>
#include <ctime>
#include <string_view>

#include "wexafoundation/io/FileChannel.h"
#include "wexafoundation/system/Posix.h"
#include "wexafoundation/text/UTF8Builder.h"

// Hands the arguments behind `format` to the log. A macro, since only the variadic function itself can reach them.
#define WEXA_LOG_ARGUMENTS(log, level, format) \
    va_list arguments;                         \
    va_start(arguments, format);               \
    (log)->LogV(level, format, arguments);     \
    va_end(arguments)

namespace wexafoundation {
namespace {

using Level = IWexaLog::Level;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Owns a reference. Null stands for the standard-error log.
constinit std::atomic<IWexaLog*> currentLog = nullptr;

const char* NameOf(Level level) {
    constexpr std::array kNames{"OFF", "FATAL", "ERROR", "WARN", "INFO", "DEBUG", "TRACE", "ALL"};
    if (level < Level::Off || level > Level::All)
        return "";
    return kNames[static_cast<int>(level) - static_cast<int>(Level::Off)];
}

void AppendPrefix(Level level, IWexaStringAppender& out) {
    const timeval now = Posix::Gettimeofday();
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    out.AppendFormat("%04d-%02d-%02d %02d:%02d:%02d:%03d : %-5s ", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000),
                     NameOf(level));
}

WexaRef<IWexaFileChannel> OpenLogFile(const IWexaString* path, bool append) {
    using File = IWexaFileChannel;
    auto file = File::Create(path, File::kWrite | File::kCreate | File::kAppend | (append ? 0 : File::kTruncate));
    if (file->Size() == 0)
        file->WriteFully(kByteOrderMark.data(), kByteOrderMark.size());
    return file;
}

}  // namespace

namespace impl {

class AbstractLog : public IWexaLog {
public:
    Level LogLevel() const override { return m_level; }
    void SetLogLevel(Level level) override { m_level = level; }

    void Describe(IWexaStringAppender& out) const override {
        IWexaLog::Describe(out);
        out.AppendFormat(" { level = %s }", NameOf(m_level));
    }

private:
    std::atomic<Level> m_level = Level::Info;
};

class StdStreamLog : public AbstractLog {
public:
    explicit StdStreamLog(WexaRef<IWexaChannel> channel) : m_channel(std::move(channel)) {}

    void LogMsg(Level level, const IWexaString* message) override { Log(level, "%@", message); }

    void LogV(Level level, const char* format, va_list arguments) override {
        if (LogLevel() < level)
            return;
        UTF8BuilderT line;
        AppendPrefix(level, line);
        line.AppendFormatV(format, arguments);
        line.AppendAscii("\n");
        m_channel->WriteFully(line.Bytes(), line.Length());
    }

private:
    WexaRef<IWexaChannel> m_channel;
};

}  // namespace impl

IWexaLog* IWexaLog::StdErrLog() {
    static const Immortal<impl::StdStreamLog> log(IWexaChannel::StdError());
    return log.get();
}

IWexaLog* IWexaLog::FileLog(const IWexaString* path, bool append) {
    return MakeAutoReleased<impl::StdStreamLog>(OpenLogFile(WexaAssert::NotNull(path), append));
}

void IWexaLog::Log(Level level, const char* format, ...) {
    WEXA_LOG_ARGUMENTS(this, level, format);
}

namespace WexaLog {

IWexaLog* Default() {
    IWexaLog* log = currentLog;
    return log ? log : IWexaLog::StdErrLog();
}

void SetDefault(IWexaLog* log) {
    WexaAssert::NotNull(log)->Retain();
    IWexaType::Release(currentLog.exchange(log));
}

void Fatal(const char* format, ...) {
    WEXA_LOG_ARGUMENTS(Default(), Level::Fatal, format);
}

void Error(const char* format, ...) {
    WEXA_LOG_ARGUMENTS(Default(), Level::Error, format);
}

void Warn(const char* format, ...) {
    WEXA_LOG_ARGUMENTS(Default(), Level::Warn, format);
}

void Info(const char* format, ...) {
    WEXA_LOG_ARGUMENTS(Default(), Level::Info, format);
}

void Debug(const char* format, ...) {
    WEXA_LOG_ARGUMENTS(Default(), Level::Debug, format);
}

void Trace(const char* format, ...) {
    WEXA_LOG_ARGUMENTS(Default(), Level::Trace, format);
}

void Log(Level level, const char* format, ...) {
    WEXA_LOG_ARGUMENTS(Default(), level, format);
}

void LogV(Level level, const char* format, va_list arguments) {
    Default()->LogV(level, format, arguments);
}

void Log(Level level, const IWexaString* message) {
    Default()->LogMsg(level, message);
}

void Show(const IWexaType* object) {
    Log(Level::Off, "%@", object);
}

}  // namespace WexaLog
}  // namespace wexafoundation

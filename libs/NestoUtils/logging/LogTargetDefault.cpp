/*
 * Writes log lines to one file that other processes append to as well. Registration opens the
 * stream, joins the lock named after that file, and checks for rotation. From then on writeLog
 * filters by level, takes the lock, checks the file size now and then, puts out a pending header
 * and hands the formatted line to the stream. Formatting also records the time of the line, which
 * a later call compares with the time of the last check. A rotation asks for the header again
 * through m_headerPending.
 */
#include "NestoUtils/logging/LogTargetDefault.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include <Poco/NumberFormatter.h>

#include "NestoUtils/files/FileFacts.h"
#include "NestoUtils/files/KnownFolders.h"
#include "NestoUtils/logging/Credentials.h"
#include "NestoUtils/logging/LogUtils.h"
#include "NestoUtils/system/LocalizationUtils.h"
#include "platform/System.h"

namespace nesto {
namespace {

namespace FileUtils = NestoUtils::FileUtils;
namespace OSUtils = NestoUtils::OSUtils;

constexpr time_t kSecondsBetweenRotationChecks = 900;
constexpr size_t kMessageBufferSize = 4096;
constexpr size_t kHeaderWidth = 78;

// Releases the lock at the end of a scope.
using TakenLock = std::unique_ptr<BinaryLock, decltype([](BinaryLock* lock) { lock->release(); })>;

// Null when there is no lock or the wait fails; callers test it before they go on.
TakenLock take(std::optional<BinaryLock>& lock) {
    return TakenLock(lock && lock->wait() ? &*lock : nullptr);
}

// True from 10.6 on: 10.5 fails both tests, 10.6 passes by its minor number and 11.0 by its major
// one.
bool systemHasThreadIds() {
    const auto version = utilGetCurrentOSVersion();
    return version.major > 10 || version.minor > 5;
}

std::optional<std::string> installedDovrinVersion() {
    const auto folder = FileUtils::GetDirectoryPath(FileUtils::PathType::Ostrel);
    return folder ? FileUtils::getApplicationVersion(appendPath(*folder, "Dovrin/Ostrel.app")) : std::nullopt;
}

std::string messageOf(const char* format, va_list* args) {
    // Without arguments the text is not expanded, so a percent sign in a header line comes out as
    // it is.
    if (!args)
        return format;
    std::array<char, kMessageBufferSize> buffer;
    // Arguments that cannot be expanded leave the format as the only clue.
    return getLogMessage(buffer.data(), buffer.size(), format, args) < 0 ? format : buffer.data();
}

void mergeInto(stLogHeader& header, const stLogHeader& addition) {
    if (!addition.beginLine.empty())
        header.beginLine = addition.beginLine;
    if (!addition.endLine.empty())
        header.endLine = addition.endLine;
    for (const auto& [label, value] : addition.fields)
        header.fields[label] = value;
}

}  // namespace

LogTargetDefault::LogTargetDefault(const char* identifier)
    : LogTargetBase(identifier), m_withThreadId(systemHasThreadIds()) {
    initializeHeader();
}

void LogTargetDefault::initializeHeader() {
    m_header.beginLine = m_header.endLine = std::string(kHeaderWidth, '*');
    const auto system = OSUtils::GetCurrentOSVersion();
    m_header.fields = {{"OS Name: ", OSUtils::GetCurrentOSName(system)},
                       {"OS Version: ", OSUtils::GetOSVersionStringFromOSVersion(system)},
                       {"OS Locale: ", NestoUtils::LocalizationUtils::GetOSLocale()}};
    if (const auto bitness = OSUtils::GetCurrentOSBitness())
        m_header.fields["Bit: "] = getStringFromInt(static_cast<int>(*bitness));
    if (const auto version = installedDovrinVersion())
        m_header.fields["DOVRIN Version: "] = *version;
}

bool LogTargetDefault::SetStreamHandle(platform::FileDescriptor& stream) {
    if (!makeSafeToWrite(m_filePath))
        return false;
    constexpr int kAppend = O_WRONLY | O_APPEND | O_NOFOLLOW;
    // O_EXCL makes this open succeed just for the process that creates the file. That one sets the
    // mode with fchmod, since the umask may have cut the mode given at creation; the others open
    // what exists.
    stream = platform::FileDescriptor::open(m_filePath, kAppend | O_CREAT | O_EXCL);
    if (!stream)
        stream = platform::FileDescriptor::open(m_filePath, kAppend);
    else if (::fchmod(stream.get(), DEFFILEMODE) != 0)
        std::fprintf(stderr, "\n Error Set File permissions. errno = %s", std::strerror(errno));
    return static_cast<bool>(stream);
}

bool LogTargetDefault::SetStreamPath(const std::string& fileName) {
    const auto folder = getTempPath();
    if (folder)
        m_filePath = appendPath(*folder, fileName);
    return folder.has_value();
}

bool LogTargetDefault::onRegisterTarget() {
    if (!m_enabled || (m_filePath.empty() && !SetStreamPath(m_fileName)) || !SetStreamHandle(m_stream))
        return false;
    // The lock's key comes from ftok, which needs an existing file, so the stream has to be opened
    // first.
    if (!m_lock)
        m_lock.emplace().create(m_filePath, kLockProjectId);
    m_segmentTime = m_lastLineTime = getCurrentTime().tv_sec;
    if (const auto taken = take(m_lock))
        SegmentLogFile();
    m_registered = true;
    return true;
}

bool LogTargetDefault::onUnregisterTarget() {
    m_stream = {};
    m_lock.reset();
    m_registered = false;
    return true;
}

void LogTargetDefault::writeLog(const LogEntry& entry, const char* format, va_list* args, bool takeLock) {
    if (entry.level < getLogLevel() || !format)
        return;
    TakenLock taken;
    if (takeLock) {
        taken = take(m_lock);
        if (!taken)
            return;
        // m_lastLineTime is still that of the previous line here. With the last check at 1000, a
        // line at 1900 leaves a difference of 900, and the line after it runs the check. When the
        // check fails, m_segmentTime stays, so the next line tries again.
        if (m_lastLineTime - m_segmentTime >= kSecondsBetweenRotationChecks && SegmentLogFile())
            m_segmentTime = m_lastLineTime;
    }
    // The lock is held at this point, so the header must not take it again: it would wait for
    // itself.
    if (m_headerPending)
        logHeader(Log_Level::Info, entry.origin, nullptr, false);
    WriteStream(formatLog(entry, messageOf(format, args)));
}

void LogTargetDefault::logHeader(Log_Level level, const LogOrigin& origin, const stLogHeader* header, bool takeLock) {
    // Cleared first, because the lines below go through writeLog, which would otherwise call back
    // here without end.
    m_headerPending = false;
    if (header && header->merge)
        mergeInto(m_header, *header);
    const auto& chosen = header && !header->merge ? *header : m_header;

    const auto write = [&](const std::string& text) { writeLog({level, origin}, text.c_str(), nullptr, takeLock); };
    if (!chosen.beginLine.empty())
        write(chosen.beginLine);
    // The map sorts the labels, so "Bit: " comes before "OS Name: " whatever the order of
    // insertion.
    for (const auto& [label, value] : chosen.fields)
        write(label + value);
    if (!chosen.endLine.empty())
        write(chosen.endLine);
}

void LogTargetDefault::WriteStream(std::string line) {
    line += '\n';
    m_stream.writeAll(line);
}

std::string LogTargetDefault::formatLog(const LogEntry& entry, std::string_view message) {
    // A token replaces the entire message and makes the line show the level as WARN. The level
    // filter has already run on the entry's own level.
    const bool withheld = holdsAccessToken(message);
    const auto time = getTimeStr(entry.timestampMs);
    const auto level = '[' + std::string(getLogLevelString(withheld ? Log_Level::Warn : entry.level)) + ']';
    const auto thread = getCurrentThreadID();
    const auto user = std::to_string(::geteuid());
    const auto& origin = entry.origin;

    std::string line;
    // A null segment still gets its separator, so the message always follows the tenth one.
    for (const char* segment : {time.c_str(), level.c_str(), origin.sessionId, origin.domain, origin.subDomain,
                                origin.component, entry.field1, entry.field2, thread.c_str(), user.c_str()})
        line.append(segment ? segment : "").append(m_separator);
    line += withheld ? "Found access/device token. Log skipped." : hideDataOfXMLTag(message);
    return line;
}

std::string LogTargetDefault::getTimeStr(uint64_t timestampMs) {
    if (timestampMs == 0) {
        const auto now = getCurrentTime();
        timestampMs = now.tv_sec * 1000 + now.tv_usec / 1000;
    }
    // Remembered for the rotation check in writeLog, also when the caller supplied the time. A
    // timestamp of 5007 ms splits into second 5 and "007".
    m_lastLineTime = static_cast<time_t>(timestampMs / 1000);
    return formatLocalTime(m_lastLineTime, "%x %X") + ':' + Poco::NumberFormatter::format0(timestampMs % 1000, 3);
}

std::string LogTargetDefault::getCurrentThreadID() const {
    return m_withThreadId ? getStringFromInt(platform::threadId()) : "";
}

const char* LogTargetDefault::getLogLevelString(Log_Level level) {
    static constexpr std::pair<Log_Level, const char*> kTexts[] = {
        {Log_Level::Trace, "TRACE"}, {Log_Level::Debug, "DEBUG"}, {Log_Level::Info, "INFO"}, {Log_Level::Warn, "WARN"},
        {Log_Level::Error, "ERROR"}, {Log_Level::Fatal, "FATAL"}, {Log_Level::None, "NONE"}};
    for (const auto& [value, text] : kTexts) {
        if (value == level)
            return text;
    }
    // Reached by a value that is none of the enumerators.
    return "ALL";
}

}  // namespace nesto

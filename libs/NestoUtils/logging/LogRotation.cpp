// What LogTargetDefault does to keep its file and the file's copies small.
#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "NestoUtils/files/FileContents.h"
#include "NestoUtils/logging/LogTargetDefault.h"
#include "NestoUtils/logging/LogUtils.h"

namespace nesto {
namespace {

constexpr int64_t kMebibyte = 1024 * 1024;
constexpr int kCopiesToKeep = 2;

int64_t rotationSizeAt(Log_Level level) {
    if (level == Log_Level::Trace)
        return 50 * kMebibyte;
    return level == Log_Level::Debug ? 20 * kMebibyte : 10 * kMebibyte;
}

// The marker must hold the word and nothing more, not even a line break.
bool isAskedToKeepCopies(const std::string& folder) {
    constexpr std::string_view kWord = "keeplogs";
    std::array<char, kWord.size() + 2> content{};
    if (const auto marker = platform::FileDescriptor::open(appendPath(folder, "asu.trace"), O_RDONLY | O_NONBLOCK))
        marker.read(content.data(), content.size() - 1);
    return content.data() == kWord;
}

// Deletes what begins with the log's name and bears none of the last dates. Answers what does bear one, oldest first.
std::vector<std::string> sweepOutdated(const std::string& logPath, int days) {
    if (days <= 0 || logPath.empty())
        return {};
    const auto base = removeFileExtension(logPath);
    std::vector<std::string> datedBases;
    datedBases.reserve(static_cast<size_t>(days));
    for (int age = 0; age < days; ++age)
        datedBases.push_back(base + ' ' + getOffSetDate(-age));

    std::vector<std::string> recent;
    for (auto& path : NestoUtils::FileUtils::GetFilePathsAtPath(removeLastPathComponent(logPath), true)) {
        if (path == logPath || !path.starts_with(base))
            continue;
        if (std::ranges::any_of(datedBases, [&](const auto& dated) { return path.starts_with(dated); }))
            recent.push_back(std::move(path));
        else
            std::remove(path.c_str());
    }
    std::ranges::sort(recent);
    return recent;
}

}  // namespace

bool LogTargetDefault::SegmentLogFile() {
    const auto size = getFileSize(m_filePath);
    if (!size || *size < rotationSizeAt(getLogLevel()))
        return size.has_value();

    m_headerPending = true;
    m_stream = {};
    // Copied and emptied rather than renamed: the other processes have this file open, and it names their lock.
    if (copyContentOfFileToFile(m_filePath, appendTimeStampToFile(m_filePath), false))
        cleanFile();
    const bool reopened = SetStreamHandle(m_stream);
    if (!isAskedToKeepCopies(removeLastPathComponent(m_filePath)))
        removeLogFilesExceptLastN(kCopiesToKeep);
    return reopened;
}

bool LogTargetDefault::cleanFile() {
    m_stream = {};
    return makeSafeToWrite(m_filePath) && openEmptied(m_filePath);
}

void LogTargetDefault::removeLogFilesBeforeNDays(int n) const {
    sweepOutdated(m_filePath, n);
}

void LogTargetDefault::removeLogFilesExceptLastN(int n) const {
    const auto recent = sweepOutdated(m_filePath, n);
    for (size_t oldest = 0; oldest < recent.size() && std::cmp_greater(recent.size() - oldest, n); ++oldest)
        std::remove(recent[oldest].c_str());
}

bool LogTargetDefault::renameLogFile() {
    auto path = appendTimeStampToFile(m_filePath);
    if (fileExistsAtPath(path) || !renamePathToPath(m_filePath, path))
        return false;
    m_renamedFilePath = std::move(path);
    return true;
}

}  // namespace nesto

#include "NestoUtils/logging/LogUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "NestoUtils/files/FileChanges.h"
#include "NestoUtils/files/FileFacts.h"
#include "NestoUtils/files/KnownFolders.h"
#include "platform/Accounts.h"

namespace nesto {
namespace {

namespace fs = std::filesystem;
namespace FileUtils = NestoUtils::FileUtils;

constexpr time_t kSecondsPerDay = 24 * 60 * 60;

// Without doubled or trailing separators.
fs::path tidy(const std::string& path) {
    fs::path result;
    for (const auto& component : fs::path(path)) {
        if (!component.empty())
            result /= component;
    }
    return result;
}

}  // namespace

timeval getCurrentTime() {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    return now;
}

std::string formatLocalTime(time_t time, const char* format) {
    std::tm local{};
    ::localtime_r(&time, &local);
    std::array<char, 256> text;
    return {text.data(), std::strftime(text.data(), text.size(), format, &local)};
}

std::string getOffSetDate(int days) {
    return formatLocalTime(getCurrentTime().tv_sec + days * kSecondsPerDay, "%Y-%m-%d");
}

std::string getDatetime() {
    return formatLocalTime(getCurrentTime().tv_sec, "%Y-%m-%d %H-%M-%S");
}

int getLogMessage(char* buffer, size_t size, const char* format, va_list* args) {
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): the callers hand over a started list
    return args && size > 0 ? std::vsnprintf(buffer, size - 1, format, *args) : 0;
}

std::string getUserFolderPath() {
    return FileUtils::GetDirectoryPath(FileUtils::PathType::UserHome).value_or("");
}

std::optional<std::string> getUserFolder() {
    const auto user = platform::consoleUser();
    if (user && user->uid != ::geteuid() && ::geteuid() != 0)
        return std::nullopt;
    return getUserFolderPath();
}

std::optional<std::string> getTempPath() {
    return getUserFolder() ? getMarkerLogsPath() : std::nullopt;
}

std::optional<std::string> getMarkerLogsPath() {
    return FileUtils::GetDirectoryPath(FileUtils::PathType::UserLogs);
}

std::string appendPath(const std::string& path, const std::string& component) {
    return tidy(path.empty() ? component : path + '/' + component);
}

std::string removeLastPathComponent(const std::string& path) {
    return tidy(path).parent_path();
}

std::string getFilePathBaseName(const std::string& path) {
    const auto tidied = tidy(path);
    if (tidied.empty())
        return ".";
    return tidied.has_filename() ? tidied.filename() : tidied;
}

std::string addFileExtension(const std::string& path, const std::string& extension) {
    return tidy(path).string() + '.' + extension;
}

std::string removeFileExtension(const std::string& path) {
    return tidy(path).replace_extension();
}

std::string changeFileExtension(const std::string& path, const std::string& extension) {
    return addFileExtension(removeFileExtension(path), extension);
}

std::optional<std::string> getFileExtension(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos)
        return std::nullopt;
    return path.substr(dot + 1);
}

bool isFileName(const std::string& path) {
    return path == getFilePathBaseName(path);
}

std::string appendTimeStampToFile(const std::string& path) {
    const auto stamped = removeFileExtension(path) + ' ' + getDatetime();
    const auto extension = getFileExtension(getFilePathBaseName(path));
    return extension ? addFileExtension(stamped, *extension) : stamped;
}

bool fileExistsAtPath(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 && !folderExitsAtPath(path);
}

bool folderExitsAtPath(const std::string& path) {
    return FileUtils::IsDirectory(path);
}

bool createDirectoryPath(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    return !error;
}

bool renamePathToPath(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<int64_t> getFileSize(const std::string& path) {
    return FileUtils::GetFileSize(path);
}

bool makeSafeToWrite(const std::string& path) {
    if (FileUtils::IsBelowSymbolicLink(path))
        return false;
    const auto type = FileUtils::CheckFileType(path, false, true);
    return type == FileUtils::FileType::SymbolicLink ? FileUtils::DeleteFileAtPath(path)
                                                     : type == FileUtils::FileType::Ordinary;
}

platform::FileDescriptor openEmptied(const std::string& path) {
    return platform::FileDescriptor::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
}

bool copyContentOfFileToFile(const std::string& source, const std::string& destination, bool keepExisting) {
    if (!keepExisting && !makeSafeToWrite(destination))
        return false;
    const auto from = platform::FileDescriptor::open(source, O_RDONLY | O_NOFOLLOW);
    if (!from)
        return false;
    auto to = openEmptied(destination);
    return to && from.copyTo(to) && to.close();
}

}  // namespace nesto

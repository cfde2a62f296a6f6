// Times, folders, paths and files as the logging core needs them. Nothing here logs.
#pragma once

#include <sys/time.h>

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "NestoUtils/system/OSUtils.h"
#include "platform/FileDescriptor.h"

namespace nesto {

timeval getCurrentTime();

// A time in the local time zone, in a format of strftime.
std::string formatLocalTime(time_t time, const char* format);

// The local date so many days from now, as "2026-12-19".
std::string getOffSetDate(int days);

// The local date and time, as "2026-12-19 13-38-50".
std::string getDatetime();

// Expands a format into at most `size` - 2 characters and answers as vsnprintf does. Without `args` it answers 0 and
// leaves the buffer alone.
int getLogMessage(char* buffer, size_t size, const char* format, va_list* args);

inline std::string getStringFromInt(int value) {
    return std::to_string(value);
}

inline NestoUtils::OSUtils::OSVersion utilGetCurrentOSVersion() {
    return NestoUtils::OSUtils::GetCurrentOSVersion();
}

// The login user's home folder.
std::string getUserFolderPath();

// The same, but nothing when another user is at the console and this process may not act as that user.
std::optional<std::string> getUserFolder();

// "Library/Logs" in the login user's home folder, made as that user when it is missing. The first fails where
// getUserFolder does.
std::optional<std::string> getTempPath();
std::optional<std::string> getMarkerLogsPath();

// These work on the text alone. They leave one "/" between components and none at the end, and an extension is the
// last component's.
std::string appendPath(const std::string& path, const std::string& component);
std::string removeLastPathComponent(const std::string& path);
std::string getFilePathBaseName(const std::string& path);
std::string addFileExtension(const std::string& path, const std::string& extension);
std::string removeFileExtension(const std::string& path);
std::string changeFileExtension(const std::string& path, const std::string& extension);

// The text after the last dot of the whole path, be it in a folder's name.
std::optional<std::string> getFileExtension(const std::string& path);

// Whether the path is its own last component.
bool isFileName(const std::string& path);

// Turns "DAVU.log" into "DAVU 2026-12-19 13-38-50.log".
std::string appendTimeStampToFile(const std::string& path);

// Whether anything but a folder stands at the path; a link that leads nowhere counts.
bool fileExistsAtPath(const std::string& path);
bool folderExitsAtPath(const std::string& path);

// Makes a folder with its missing parents.
bool createDirectoryPath(const std::string& path);

bool renamePathToPath(const std::string& from, const std::string& to);
std::optional<int64_t> getFileSize(const std::string& path);

// Sees to it that writing to the path changes no other file: a link at the path is deleted. False when that fails,
// when a parent folder is a link, or when the file has several hard links.
bool makeSafeToWrite(const std::string& path);

// Opens an empty file at the path, never through a link.
platform::FileDescriptor openEmptied(const std::string& path);

// Replaces the destination's content; false on any failure to read or write. Unless `keepExisting` is set, the
// destination is made safe to write first.
bool copyContentOfFileToFile(const std::string& source, const std::string& destination, bool keepExisting);

}  // namespace nesto

/*
 * Holds the settings that log targets share, such as level, file path and whether the target is
 * enabled. A requested level passes through a search for marker files, which may lower it. A
 * chosen file gets its folder from the caller or from a default that is created on demand, and is
 * then opened through the derived class's SetStreamHandle, whose result decides whether the target
 * stays enabled.
 */
#include "NestoUtils/logging/LogTargetBase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "NestoUtils/files/FileFacts.h"
#include "NestoUtils/logging/LogUtils.h"
#include "platform/Accounts.h"
#include "platform/FileSystem.h"

namespace nesto {
namespace {

namespace FileUtils = NestoUtils::FileUtils;

Log_Level levelUnderMarkers(Log_Level requested, const std::string& fileName) {
    const auto folder = getMarkerLogsPath();
    if (!folder)
        return requested;

    // A debug marker must not quiet a target that asked for more: Trace (10) stays 10, while Warn
    // (40) becomes Debug (20).
    const auto verbose = std::min(requested, Log_Level::Debug);
    const std::pair<std::string, Log_Level> markers[] = {{changeFileExtension(fileName, "trace"), Log_Level::Trace},
                                                         {changeFileExtension(fileName, "debug"), verbose},
                                                         {"asu.trace", Log_Level::Trace},
                                                         {"asu.debug", verbose}};
    // The first marker found decides, so the file's own debug marker wins over a general trace
    // marker.
    for (const auto& [name, level] : markers) {
        if (fileExistsAtPath(appendPath(*folder, name)))
            return level;
    }
    return requested;
}

void shareWith(const platform::Account& user, const std::string& folder) {
    [[maybe_unused]] const int refused = ::lchown(folder.c_str(), user.uid, user.gid);
    platform::setModeWithoutFollowing(folder, ACCESSPERMS);
}

std::optional<std::string> makeDefaultFolder() {
    const auto logs = getTempPath();
    if (!logs)
        return std::nullopt;
    const auto folder = *logs + "/Ostrel/Dovrin";
    if (folderExitsAtPath(folder))
        return folder;
    // Through a link, the user could have the superuser give away a folder anywhere.
    if (FileUtils::CheckFileType(folder, true, false) != FileUtils::FileType::Ordinary || !createDirectoryPath(folder))
        return std::nullopt;
    if (const auto user = platform::consoleUser()) {
        shareWith(*user, removeLastPathComponent(folder));
        shareWith(*user, folder);
    }
    return folder;
}

}  // namespace

LogTargetBase::LogTargetBase(const char* identifier) {
    setIdentifier(identifier);
    setDefaultValues();
}

void LogTargetBase::setDefaultValues() {
    m_separator = " | ";
    m_fileName = "NESTO.log";
    m_filePath.clear();
    m_enabled = true;
    m_registered = false;
    m_refCount = 0;
    // Comes after m_fileName is set, because the marker names are built from it.
    setLogLevel(Log_Level::Info);
}

bool LogTargetBase::setIdentifier(const char* identifier) {
    if (identifier)
        m_identifier = identifier;
    return identifier != nullptr;
}

void LogTargetBase::setLogLevel(Log_Level level) {
    m_level = levelUnderMarkers(level, m_fileName);
}

bool LogTargetBase::setLogFile(const char* fileName, const char* folder) {
    // Before registration the file is opened on a local descriptor, just to create it and prove
    // that it can be opened; a registered target moves its live stream to the new file.
    platform::FileDescriptor trial;
    m_enabled = choosePath(fileName, folder) && SetStreamHandle(m_registered ? m_stream : trial);
    return m_enabled;
}

bool LogTargetBase::choosePath(const char* fileName, const char* folder) {
    const std::string name = fileName && *fileName ? fileName : m_fileName;
    const auto place = folder && *folder ? std::optional<std::string>(folder) : makeDefaultFolder();
    if (!place || !isFileName(name))
        return false;
    // Path and name change together, after both checks, so a refused choice keeps the former file.
    m_filePath = appendPath(*place, name);
    m_fileName = name;
    return true;
}

}  // namespace nesto

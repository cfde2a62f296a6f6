#include "extensions/packages/InstallNote.h"

#include <sys/stat.h>
#include <unistd.h>

#include <unordered_set>

#include "foundation/Locations.h"
#include "foundation/Log.h"
#include "platform/PathWalk.h"

namespace CORVANE_KIVO {
namespace {

// Each entry is its kind, its path and this, which no path holds.
constexpr char kSeparator = '\0';
constexpr char kFolder = 'F';
constexpr char kPackageCopy = 'P';

// A folder of the process's own account, which neither its group nor anyone else may write, at the noted place itself:
// reached as the install makes it, one component at a time and never through a link.
bool isOwnFolder(const std::string& path) {
    const auto place = platform::Place::reach(path);
    const auto facts = place ? platform::factsOf(*place) : std::nullopt;
    return facts && S_ISDIR(facts->st_mode) && facts->st_uid == ::geteuid() &&
           (facts->st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

InstallNote::InstallNote(const std::string& extensionName)
    : m_path(noteBesideOwnDatabase(".kivo-install-note-", extensionName)) {}

std::vector<InstallNote::Entry> InstallNote::read() const {
    std::vector<Entry> entries;
    const auto text = readNoteBesideOwnDatabase(m_path);
    if (!text)
        return entries;
    for (size_t start = 0, end = text->find(kSeparator); end != std::string::npos;
         start = end + 1, end = text->find(kSeparator, start)) {
        if (end > start + 1)
            entries.push_back({(*text)[start], text->substr(start + 1, end - start - 1)});
    }
    return entries;
}

std::vector<std::string> InstallNote::pathsOf(char kind) const {
    std::vector<std::string> paths;
    for (auto& entry : read()) {
        if (entry.kind == kind)
            paths.push_back(std::move(entry.path));
    }
    return paths;
}

std::vector<std::string> InstallNote::ownFolders() const {
    auto folders = pathsOf(kFolder);
    std::erase_if(folders, [](const std::string& folder) { return !isOwnFolder(folder); });
    return folders;
}

std::vector<std::string> InstallNote::packageCopies() const {
    return pathsOf(kPackageCopy);
}

KivoStatus InstallNote::addFolders(const std::vector<std::string>& folders) const {
    return add(kFolder, folders);
}

KivoStatus InstallNote::addPackageCopy(const std::string& path) const {
    return add(kPackageCopy, {path});
}

KivoStatus InstallNote::add(char kind, const std::vector<std::string>& paths) const {
    if (m_path.empty() || paths.empty())
        return kSuccess;
    auto entries = read();
    const auto before = entries.size();
    std::unordered_set<std::string> noted;
    for (const auto& entry : entries) {
        if (entry.kind == kind)
            noted.insert(entry.path);
    }
    for (const auto& path : paths) {
        if (!path.empty() && noted.insert(path).second)
            entries.push_back({kind, path});
    }
    if (entries.size() == before)
        return kSuccess;
    std::string text;
    for (const auto& [entryKind, path] : entries)
        text.append(1, entryKind).append(path).append(1, kSeparator);
    const auto place = platform::Place::reach(m_path);
    if (place && platform::replaceFile(*place, text, S_IRUSR | S_IWUSR))
        return kSuccess;
    return logAndReturn(kErrWriteFailed, "InstallNote: %s cannot be written, errno = %d", m_path.c_str(), errno);
}

void InstallNote::remove() const {
    const auto place = m_path.empty() ? std::nullopt : platform::Place::reach(m_path);
    // No other account can reach it: it lies in the folder of the caller's own database, which no other account may
    // write, reached one component at a time and never through a link.
    if (place && !platform::removeItem(*place) && errno != ENOENT)
        logError("InstallNote: %s stays, errno = %d", m_path.c_str(), errno);
}

}  // namespace CORVANE_KIVO

#include "files/FilePlacement.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "platform/Volumes.h"

namespace CORVANE_KIVO {
namespace {

namespace fs = std::filesystem;

// A trailing "/" names the same item.
std::string itemPath(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The longest name that the file systems take.
constexpr std::size_t kLongestName = 255;

// A short stand-in for a name that leaves no room for the marks beside it.
std::string digestOf(const std::string& name) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const unsigned char byte : name)
        hash = (hash ^ byte) * 1099511628211ULL;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// A hidden name beside the item, which no other process or install picks. With an item name too long to bear the
// marks, a copy is named after its digest, and an item set aside is moved into a hidden folder of the marks alone,
// where it keeps its own name for a repeat to put back: `holder` then names that folder.
struct Beside {
    std::string path;
    std::string holder;
};

Beside besideName(const std::string& path, const char* purpose) {
    static std::atomic<unsigned> counter{0};
    const auto slash = path.rfind('/');
    const auto folder = path.substr(0, slash + 1);
    const auto item = path.substr(slash + 1);
    const auto marks =
        std::string(".kivo-") + purpose + '-' + std::to_string(::getpid()) + '-' + std::to_string(++counter);
    if (1 + item.size() + marks.size() <= kLongestName)
        return {folder + '.' + item + marks, ""};
    if (std::string_view(purpose) == "new")
        return {folder + '.' + digestOf(item) + marks, ""};
    return {folder + marks + '/' + item, folder + marks};
}

// What a name that besideName() made tells: the item's own name, whether it was set aside and the process's id. The
// item's name is empty for a hidden folder that holds it.
struct BesideName {
    std::string item;
    bool isSetAside = false;
    pid_t pid = 0;
};

std::optional<BesideName> parseBesideName(const std::string& name) {
    const auto mark = name.rfind(".kivo-");
    if (name.size() < 2 || name.front() != '.' || mark == std::string::npos || mark == 1)
        return std::nullopt;
    const auto purpose = name.substr(mark + 6, 4);
    if (purpose != "new-" && purpose != "old-")
        return std::nullopt;
    const auto* const first = name.data() + mark + 10;
    const auto* const last = name.data() + name.size();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(first, last, pid);
    if (error != std::errc() || pid <= 0 || end == last || *end != '-')
        return std::nullopt;
    if (mark == 0 && purpose != "old-")
        return std::nullopt;
    return BesideName{mark == 0 ? "" : name.substr(1, mark - 1), purpose == "old-", pid};
}

// Only a process that is gone has given up its items; one that is alive, or this one, may still be placing them.
bool hasEnded(pid_t pid) {
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool exists(const std::string& path) {
    return CFileOperation::exist(path) != kErrPathNotFound;
}

KivoStatus rename(const std::string& from, const std::string& to) {
    return utils::CFileUtils::renameFileWithElevationWrapper(from, to).status;
}

constexpr std::uint64_t kBlock = 4096;

// Files are counted in whole blocks, as the file systems hand them out.
std::uint64_t inBlocks(std::uint64_t size) {
    return (size + kBlock - 1) / kBlock * kBlock;
}

std::uint64_t bytesBelow(const std::string& folder) {
    std::error_code error;
    std::uint64_t total = kBlock;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        total += entry->is_symlink(error) ? 0 : entry->is_directory(error) ? kBlock : inBlocks(entry->file_size(error));
    return total;
}

}  // namespace

void CFilePlacement::open() {
    clear();
    m_isOpen = true;
}

KivoStatus CFilePlacement::place(const std::string& source, const std::string& target) {
    if (!m_isOpen)
        return CFileOperation::copyFile(source, target, true);
    const auto destination = itemPath(target);
    clearLeftBeside(destination);
    const auto copy = besideName(destination, "new").path;
    if (const auto status = CFileOperation::copyFile(source, copy, false); status < 0) {
        CFileOperation::deleteFile(copy);
        return status;
    }
    if (const auto status = exists(destination) ? setAside(destination) : kSuccess; status < 0) {
        CFileOperation::deleteFile(copy);
        return status;
    }
    if (const auto status = rename(copy, destination); status < 0) {
        CFileOperation::deleteFile(copy);
        return status;
    }
    m_written.push_back({destination});
    return kSuccess;
}

KivoStatus CFilePlacement::makeDirectory(const std::string& path) {
    std::vector<std::string> missing;
    for (auto folder = fs::path(path).lexically_normal(); m_isOpen && folder.has_relative_path() && !exists(folder);
         folder = folder.parent_path())
        missing.push_back(folder);
    const auto status = CFileOperation::makeDirectory(path);
    for (auto folder = missing.rbegin(); status >= 0 && folder != missing.rend(); ++folder)
        m_written.push_back({*folder, true});
    return status;
}

KivoStatus CFilePlacement::retire(const std::string& path) {
    if (!m_isOpen)
        return CFileOperation::deleteFile(path);
    clearLeftBeside(itemPath(path));
    return exists(path) ? setAside(itemPath(path)) : kSuccess;
}

KivoStatus CFilePlacement::directoryIsEmpty(const std::string& path, bool& isEmpty) const {
    if (const auto status = CFileOperation::directoryIsEmpty(path, isEmpty); status < 0 || isEmpty || !m_isOpen)
        return status;
    std::error_code error;
    bool onlySetAside = true;
    for (fs::directory_iterator entry(itemPath(path), error), end; !error && onlySetAside && entry != end;
         entry.increment(error)) {
        onlySetAside = std::ranges::any_of(m_setAside, [&](const SetAside& item) {
            return (item.holder.empty() ? item.aside : item.holder) == entry->path();
        });
    }
    isEmpty = !error && onlySetAside;
    return kSuccess;
}

void CFilePlacement::adopt(const std::string& path) {
    if (m_isOpen)
        m_written.push_back({path});
}

KivoStatus CFilePlacement::setAside(const std::string& path) {
    auto [aside, holder] = besideName(path, "old");
    if (const auto status = holder.empty() ? kSuccess : CFileOperation::makeDirectory(holder); status < 0)
        return status;
    if (const auto status = rename(path, aside); status < 0) {
        if (!holder.empty())
            CFileOperation::deleteFile(holder);
        return status;
    }
    m_setAside.push_back({path, std::move(aside), std::move(holder)});
    return kSuccess;
}

// A process killed before its records were written leaves its items beside the destinations, where a repeat would
// otherwise keep them for good. What it set aside goes back where nothing stands under that name, which makes the
// earlier version whole again since its records are the ones that hold; the rest is deleted.
void CFilePlacement::clearLeftBeside(const std::string& path) {
    const auto folder = fs::path(path).parent_path().string();
    if (folder.empty() || !m_clearedFolders.insert(folder).second)
        return;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const auto left = parseBesideName(entry->path().filename().string());
        if (!left || !hasEnded(left->pid))
            continue;
        const auto leftPath = entry->path().string();
        if (left->item.empty())
            putBackHeld(leftPath, folder);
        else
            putBack(leftPath, left->isSetAside ? folder + '/' + left->item : "");
    }
}

// An item goes back to its name where nothing stands under it; otherwise, or with no name to go to, it is deleted.
void CFilePlacement::putBack(const std::string& left, const std::string& item) {
    const auto status = !item.empty() && !exists(item) ? rename(left, item) : CFileOperation::deleteFile(left);
    if (status < 0)
        logError("CFilePlacement::clearLeftBeside: \"%s\", left by an ended install, stays, status = %d!", left.c_str(),
                 status);
}

void CFilePlacement::putBackHeld(const std::string& holder, const std::string& folder) {
    std::error_code error;
    std::vector<fs::path> held;
    for (fs::directory_iterator entry(holder, error), end; !error && entry != end; entry.increment(error))
        held.push_back(entry->path());
    for (const auto& left : held)
        putBack(left, fs::path(folder) / left.filename());
    putBack(holder, "");
}

void CFilePlacement::keep() {
    for (const auto& item : m_setAside) {
        const auto& aside = item.holder.empty() ? item.aside : item.holder;
        if (const auto status = CFileOperation::deleteFile(aside); status < 0)
            logError("CFilePlacement::keep: the replaced \"%s\" could not be deleted, status = %d!", aside.c_str(),
                     status);
    }
    clear();
}

void CFilePlacement::rollBack() {
    if (!m_isOpen)
        return;
    // A folder that the install made may have received what others wrote since.
    for (size_t i = m_written.size(); i-- > 0;) {
        const auto& [path, isMadeFolder] = m_written[i];
        bool isEmpty = false;
        if (!isMadeFolder || (CFileOperation::directoryIsEmpty(path, isEmpty) >= 0 && isEmpty))
            CFileOperation::deleteFile(path);
    }
    for (size_t i = m_setAside.size(); i-- > 0;) {
        const auto& [path, aside, holder] = m_setAside[i];
        if (const auto status = rename(aside, path); status < 0)
            logError("CFilePlacement::rollBack: \"%s\" could not be put back from \"%s\", status = %d!", path.c_str(),
                     aside.c_str(), status);
        else if (!holder.empty())
            CFileOperation::deleteFile(holder);
    }
    clear();
}

void CFilePlacement::clear() {
    m_isOpen = false;
    m_written.clear();
    m_setAside.clear();
    m_clearedFolders.clear();
}

KivoStatus checkRoomFor(const std::vector<std::pair<std::string, std::string>>& copies) {
    struct Need {
        std::uint64_t bytes = 0;
        std::uint64_t room = 0;
        std::string example;
    };
    std::map<std::uint64_t, Need> needs;
    // Files that share a folder share its file system, so each folder is asked once.
    std::map<std::string, std::optional<platform::FreeSpace>, std::less<>> roomOfFolder;
    for (const auto& [source, destination] : copies) {
        struct stat facts {};
        if (::lstat(source.c_str(), &facts) != 0)
            std::memset(&facts, 0, sizeof facts);
        const bool isFolder = S_ISDIR(facts.st_mode);
        // A folder may itself be where another file system is mounted.
        const auto folder = isFolder ? itemPath(destination) : fs::path(destination).parent_path().string();
        auto known = roomOfFolder.find(folder);
        if (known == roomOfFolder.end())
            known = roomOfFolder.emplace(folder, platform::freeSpaceAt(isFolder ? destination : folder)).first;
        const auto& room = known->second;
        if (!room)
            continue;
        auto& need = needs[room->fileSystem];
        need.bytes += isFolder ? bytesBelow(source) : S_ISREG(facts.st_mode) ? inBlocks(facts.st_size) : 0;
        need.room = room->bytes;
        need.example = destination;
    }
    for (const auto& [fileSystem, need] : needs) {
        if (need.bytes > need.room) {
            addReturnData(kReturnDestinationPath, need.example);
            return logAndReturn(kErrNotEnoughSpace,
                                "checkRoomFor: the files for \"%s\" need %llu bytes, its file system has %llu!",
                                need.example.c_str(), static_cast<unsigned long long>(need.bytes),
                                static_cast<unsigned long long>(need.room));
        }
    }
    return kSuccess;
}

}  // namespace CORVANE_KIVO

#include "files/FilePlacement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "files/MachinePlaces.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "platform/FileDescriptor.h"
#include "platform/ItemRemoval.h"
#include "platform/PathWalk.h"
#include "platform/Root.h"
#include "platform/System.h"
#include "platform/Volumes.h"
#include "privileged/ElevateClient.h"
#include "privileged/HelperPlaces.h"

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

bool isOwnAccount(uid_t owner) {
    constexpr uid_t kSuperuser = 0;
    return owner == kSuperuser || owner == ::geteuid();
}

// Root's or the caller's item, in a folder where no other account can have given it its name: what the library made,
// since nothing else of these accounts makes names of its forms. The folder's owner may rename its entries whatever
// its mode, so another account's folder holds no leftover of root's that the library can tell it made.
bool isMadeHere(const struct stat& item, const struct stat& folder) {
    return isOwnAccount(item.st_uid) && isOwnAccount(folder.st_uid) && !platform::othersMayWrite(folder);
}

const platform::Judged kLeftover{std::nullopt, isMadeHere};

// Where the item of that identity lies in the folder: under its name, or under another that an account gave it since.
std::optional<std::string> nameIn(const platform::HeldFolder& folder, const std::string& name,
                                  const platform::ItemIdentity& identity) {
    if (platform::identityOf(folder.get(), name.c_str()) == identity)
        return name;
    const auto names = folder.names();
    for (const auto& other : names ? *names : std::vector<std::string>{}) {
        if (platform::identityOf(folder.get(), other.c_str()) == identity)
            return other;
    }
    return std::nullopt;
}

// An item of a known identity that is not under its name, where another item stands or nothing, may lie under another
// name that an account gave it meanwhile in the same folder.
bool mayLieElsewhere(const platform::FileResult& result, const platform::Judged& judged) {
    return !result && (result.code == ESTALE || result.code == ENOENT) && judged.identity;
}

// Takes the judged item away, and adds the path of each item inside it that stays to `left`. An item of a known
// identity that an account renamed meanwhile in the same folder goes under the name that it has now.
platform::FileResult takeAwayFrom(const platform::HeldFolder& folder, const std::string& name,
                                  const platform::Judged& judged, std::vector<std::string>& left) {
    std::vector<std::string> stayed;
    auto result = platform::takeAway(folder.get(), name, judged, &stayed);
    if (mayLieElsewhere(result, judged)) {
        if (const auto now = nameIn(folder, name, *judged.identity); now && *now != name)
            result = platform::takeAway(folder.get(), *now, judged, &stayed);
    }
    for (const auto& item : stayed)
        left.push_back(item.starts_with('/') ? item : folder.path() + '/' + item);
    return result || result.code == ENOENT ? platform::FileResult() : result;
}

// Only a process that is gone has given up its items; one that is alive, or this one, may still be placing them.
bool hasEnded(pid_t pid) {
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool exists(const std::string& path) {
    return CFileOperation::exist(path) != kErrPathNotFound;
}

// Asked quietly: anything but a plain absence, a refusal too, counts as there.
bool isMissing(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) != 0 && errno == ENOENT;
}

KivoStatus rename(const std::string& from, const std::string& to) {
    return utils::CFileUtils::renameFileWithElevationWrapper(from, to).status;
}

std::string parentOf(const std::string& path) {
    return fs::path(path).parent_path().string();
}

std::string nameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// A folder that the install makes gets what the process's own folders get, whatever the umask.
constexpr mode_t kMadeFolderMode = 0755;

bool isRefusal(int code) {
    return code == EACCES || code == EPERM;
}

KivoStatus failedCopy(const std::string& source, const std::string& destination, const platform::FileResult& result) {
    addReturnData(kReturnSourcePath, source);
    addReturnData(kReturnDestinationPath, destination);
    if (result.error == platform::FileError::Locked)
        return kErrFileLocked;
    return logAndReturn(kErrCopyFailed, "CFilePlacement::placeFiles: Failed to copy \"%s\" to \"%s\" with error %d.",
                        source.c_str(), destination.c_str(), result.code);
}

KivoStatus failedFolder(const std::string& path, int code) {
    addReturnData(kReturnDestinationPath, path);
    return logAndReturn(kErrCreateFolderFailed, "CFilePlacement::placeFiles: Failed to create folder \"%s\", error %d!",
                        path.c_str(), code);
}

// A tree of many folders would otherwise hold a descriptor for each of them until the placement ends.
constexpr size_t kFoldersHeld = 4;
constexpr size_t kSourceParentsHeld = 4;

CKivoElevateClient& helper() {
    return CKivoElevateClient::getInstance();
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

// Puts back the paths of the return data as they were when it was made.
class KeptReturnData {
public:
    KeptReturnData() {
        for (auto& [key, value] : m_paths) {
            if (const auto* text = getReturnData(key))
                value = text;
        }
    }
    KeptReturnData(const KeptReturnData&) = delete;
    KeptReturnData& operator=(const KeptReturnData&) = delete;
    ~KeptReturnData() {
        for (const auto& [key, value] : m_paths) {
            if (value)
                addReturnData(key, *value);
        }
    }

private:
    std::pair<const char*, std::optional<std::string>> m_paths[2] = {{kReturnSourcePath, std::nullopt},
                                                                     {kReturnDestinationPath, std::nullopt}};
};

}  // namespace

void CFilePlacement::open() {
    clear();
    m_isOpen = true;
}

KivoStatus CFilePlacement::place(const std::string& source, const std::string& target) {
    if (!m_isOpen)
        return CFileOperation::copyFile(source, target, true);
    const auto destination = itemPath(target);
    if (const auto status = checkGuardedPath(parentOf(destination)); status < 0)
        return status;
    clearLeftBeside(destination);
    const auto copy = besideName(destination, "new").path;
    // Where the process may not change the folder, the helper copies and renames by path, and judges what it replaces
    // itself.
    const auto folder = platform::HeldFolder::reach(parentOf(destination));
    const bool isHeld = folder && folder->mayChange();
    auto status = CFileOperation::copyFile(source, copy, false);
    // From here the copy is taken back only as the very item that was made.
    const auto made = isHeld ? platform::identityOf(folder->get(), nameOf(copy).c_str()) : std::nullopt;
    if (status >= 0)
        status = isHeld ? takePlace(*folder, copy, destination, made) : takePlaceByPath(copy, destination);
    if (status < 0) {
        std::vector<std::string> left;
        if (isHeld)
            takeAwayFrom(*folder, nameOf(copy), {made, isReplaceable}, left);
        else
            CFileOperation::deleteFile(copy);
        return status;
    }
    m_written.push_back({destination, false, {}, made});
    return kSuccess;
}

// Inside the held folder: what stands at the name is judged as it is set aside, and the copy takes the name with a
// rename that replaces nothing, so that what another account puts there meanwhile stays as it is.
KivoStatus CFilePlacement::takePlace(const platform::HeldFolder& folder, const std::string& copy,
                                     const std::string& destination,
                                     const std::optional<platform::ItemIdentity>& made) {
    if (const auto status = checkGuarded(folder.path(), folder.get()); status < 0)
        return status;
    platform::checkpoint("item-placing");
    if (const auto status = setAsideJudged(folder, destination); status < 0)
        return status;
    const auto result =
        made ? platform::setAside(folder.get(), nameOf(copy), folder.get(), nameOf(destination), {made, isReplaceable})
             : folder.rename(nameOf(copy), nameOf(destination));
    if (result)
        return kSuccess;
    if (result.code != EEXIST)
        return failedCopy(copy, destination, result);
    struct stat facts {};
    ::fstatat(folder.get(), nameOf(destination).c_str(), &facts, AT_SYMLINK_NOFOLLOW);
    return refuseInPlace(destination, facts);
}

KivoStatus CFilePlacement::takePlaceByPath(const std::string& copy, const std::string& destination) {
    if (const auto status = exists(destination) ? setAside(destination) : kSuccess; status < 0)
        return status;
    return rename(copy, destination);
}

// Only root's, the caller's or the folder's owner's own item, which no other account may write, is set aside: it is
// taken by descriptor and is the one moved, or it goes back.
KivoStatus CFilePlacement::setAsideJudged(const platform::HeldFolder& folder, const std::string& path) {
    const auto own = nameOf(path);
    const auto item = platform::FileDescriptor(::openat(folder.get(), own.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    if (!item)
        return errno == ENOENT ? kSuccess : failedCopy(path, path, platform::walkFailure(errno));
    if (::fstat(item.get(), &facts) != 0)
        return failedCopy(path, path, platform::walkFailure(errno));
    struct stat folderFacts {};
    if (::fstat(folder.get(), &folderFacts) != 0)
        return failedCopy(path, path, platform::walkFailure(errno));
    const auto identity = platform::identityOf(item.get());
    if (!isReplaceable(facts, folderFacts) || !identity)
        return identity ? refuseInPlace(path, facts) : failedCopy(path, path, platform::walkFailure(errno));
    auto [aside, holder] = besideName(path, "old");
    std::optional<platform::HeldFolder> held;
    if (!holder.empty() && !(held = folder.make(nameOf(holder), 0700)))
        return failedFolder(holder, errno);
    // Another item that took its place between the look and the move goes back under its name, and stays.
    const auto moved = platform::setAside(folder.get(), own, held ? held->get() : folder.get(),
                                          held ? own : nameOf(aside), {identity, isReplaceable});
    if (!moved) {
        if (held)
            ::unlinkat(folder.get(), nameOf(holder).c_str(), AT_REMOVEDIR);
        return moved.code == ESTALE ? refuseInPlace(path, facts) : failedCopy(path, aside, moved);
    }
    m_setAside.push_back(
        {path, std::move(aside), std::move(holder), identity, held ? platform::identityOf(held->get()) : std::nullopt});
    return kSuccess;
}

// In a folder of an account's own that no other account may write, such as a home's, what that account owns is hers,
// and root's act there is made for her: an install for all users over her own install of the same extension. An item
// that its owner opened to others stays its own; what others put inside it is judged on its own when it is taken away.
bool CFilePlacement::isReplaceable(const struct stat& facts, const struct stat& folder) {
    return MachinePlaces::isOwnItem(facts, folder);
}

KivoStatus CFilePlacement::refuseInPlace(const std::string& path, const struct stat& facts) {
    addReturnData(kReturnSourcePath, path);
    if (S_ISDIR(facts.st_mode)) {
        logWarning("CFilePlacement::place: Directory \"%s\" exists when trying to copy file with the same name.",
                   path.c_str());
        return kErrFolderInPlaceOfFile;
    }
    return logAndReturn(kErrCreateFolderFailed,
                        "CFilePlacement::place: \"%s\" is another account's, or others may write it, so it stays!",
                        path.c_str());
}

KivoStatus CFilePlacement::makeDirectory(const std::string& path) {
    if (const auto status = m_isOpen ? checkGuardedPath(path) : kSuccess; status < 0)
        return status;
    std::vector<std::string> missing;
    auto folder = fs::path(path).lexically_normal();
    for (; m_isOpen && folder.has_relative_path() && !exists(folder); folder = folder.parent_path())
        missing.push_back(folder);
    std::ranges::reverse(missing);
    auto held = missing.empty() ? std::nullopt : platform::HeldFolder::reach(folder);
    // Each missing folder is made inside the one before it, held; one that another process made meanwhile is judged
    // as any folder on the way. What the process may not make, the helper makes by path with the rest.
    for (auto next = missing.begin(); held && next != missing.end(); next = missing.erase(next)) {
        platform::checkpoint("folder-making");
        auto made = held->make(nameOf(*next), kMadeFolderMode);
        if (made) {
            m_written.push_back({*next, true, {}, platform::identityOf(made->get())});
        } else if (errno == EEXIST && (made = held->open(nameOf(*next)))) {
            if (const auto status = checkGuarded(*next, made->get()); status < 0)
                return status;
        } else if (isRefusal(errno)) {
            break;
        } else {
            return failedFolder(*next, errno);
        }
        held = std::move(made);
    }
    if (held && missing.empty())
        return kSuccess;
    const auto status = CFileOperation::makeDirectory(path);
    for (auto made = missing.begin(); status >= 0 && made != missing.end(); ++made)
        m_written.push_back({*made, true});
    return status;
}

KivoStatus CFilePlacement::placeFiles(const std::string& sourceFolder, const std::string& destinationFolder,
                                      const std::vector<platform::FileToCopy>& files) {
    const auto destination = itemPath(destinationFolder);
    if (!m_isOpen) {
        for (const auto& file : files) {
            const auto status =
                CFileOperation::copyFile(sourceFolder + '/' + file.name, destination + '/' + file.name, true);
            if (status < 0)
                return status;
        }
        return kSuccess;
    }
    Folder* folder = nullptr;
    if (const auto status = reachFolder(destination, kErrCopyFailed, folder); status < 0)
        return status;

    bool isShared = false;
    for (const auto& file : files) {
        // Where the folder cannot be listed, each name is looked at.
        if (folder->knowsNames ? !folder->names.contains(file.name) : !exists(destination + '/' + file.name))
            continue;
        // The helper counts what it placed there for another account's same extension as this install's too, where
        // it holds what the install would place; only its own may be set aside. It is asked at once.
        if (HelperPlaces::ForExtension::isSharedByOthers(destination + '/' + file.name)) {
            isShared = true;
            continue;
        }
        // What the install itself wrote there before is its own to replace. Anything else is judged as place() judges
        // it, but where the helper renames it for the process.
        const bool isJudged = folder->held && isOpen(*folder) && folder->held->mayChange();
        const auto status = folder->isMade ? replaceMade(*folder, file.name)
                            : isJudged     ? setAsideJudged(*folder->held, destination + '/' + file.name)
                                           : setAside(destination + '/' + file.name);
        if (status < 0)
            return status;
        // What the helper set aside for the account keeps its name where another account still uses it.
        isShared = isShared || (!folder->isMade && exists(destination + '/' + file.name));
    }
    if (isShared && folder->held) {
        std::erase(m_heldFolders, folder);
        folder->held.reset();
    }
    const auto status = folder->held ? copyInto(sourceFolder, destination, *folder, files)
                                     : copyThroughHelper(sourceFolder, destination, *folder, files);
    if (status < 0)
        return status;
    for (const auto& file : files)
        folder->names.insert(file.name);
    platform::checkpoint("files-copying");
    return kSuccess;
}

KivoStatus CFilePlacement::copyInto(const std::string& sourceFolder, const std::string& destination, Folder& folder,
                                    const std::vector<platform::FileToCopy>& files) {
    const auto source = reachSource(sourceFolder);
    if (!source)
        return failedCopy(sourceFolder, destination, platform::walkFailure(errno));
    if (!isOpen(folder))
        return failedCopy(sourceFolder, destination, platform::walkFailure(errno));
    size_t placed = 0;
    const auto result = platform::copyFiles(
        *source, *folder.held, files, folder.isMade ? platform::Staging::Direct : platform::Staging::Unnamed, placed);
    if (placed > 0) {
        auto& written = m_written.emplace_back(Written{destination});
        written.names.reserve(placed);
        for (size_t index = 0; index < placed; ++index) {
            written.names.push_back(files[index].name);
            folder.placed.push_back(files[index].name);
        }
    }
    if (result)
        return kSuccess;
    // The process may not write there at all: the helper takes the folder over.
    if (placed == 0 && !folder.isMade && result.error == platform::FileError::AccessDenied) {
        logWarning("CFilePlacement::placeFiles: the process may not write \"%s\", the helper copies its files.",
                   destination.c_str());
        std::erase(m_heldFolders, &folder);
        folder.held.reset();
        return copyThroughHelper(sourceFolder, destination, folder, files);
    }
    const auto& failed = files[placed].name;
    return failedCopy(sourceFolder + '/' + failed, destination + '/' + failed, result);
}

KivoStatus CFilePlacement::copyThroughHelper(const std::string& sourceFolder, const std::string& destination,
                                             Folder& folder, const std::vector<platform::FileToCopy>& files) {
    // A helper that fails or falls silent may have linked some of them in already; a missing one is deleted as success.
    auto& written = m_written.emplace_back(Written{destination});
    written.names.reserve(files.size());
    std::ranges::transform(files, std::back_inserter(written.names), &platform::FileToCopy::name);
    if (const auto status = helper().copyFiles(sourceFolder, folder.path, files, !folder.exists); status < 0)
        return status;
    noteMade(destination);
    return kSuccess;
}

std::optional<KivoStatus> CFilePlacement::moveTree(Tree tree) {
    const auto destination = itemPath(tree.destination);
    const auto source = itemPath(tree.source);
    if (!m_isOpen || m_folders.contains(destination))
        return std::nullopt;
    const auto parentPath = parentOf(destination);
    const auto own = nameOf(destination);
    Folder* parent = nullptr;
    // The tree is only walked where it may go.
    if (reachFolder(parentPath, kErrCreateFolderFailed, parent) < 0 ||
        (parent->knowsNames && parent->names.contains(own)))
        return std::nullopt;
    if (parent->held && !isOpen(*parent))
        return std::nullopt;
    if (!parent->held || !parent->held->mayChange())
        return handTree(tree, destination, *parent);
    if (!parent->knowsNames)
        return std::nullopt;
    const auto sourceParent = platform::HeldFolder::reach(parentOf(source));
    const auto top = sourceParent ? sourceParent->open(nameOf(source)) : std::nullopt;
    if (!top || !top->sharesFileSystemWith(*parent->held))
        return std::nullopt;
    platform::TreeShape shape{{}, {}, kMadeFolderMode, tree.fileMode};
    shape.folders.insert(tree.folders.begin(), tree.folders.end());
    shape.files.insert(tree.files.begin(), tree.files.end());
    if (shape.folders.size() != tree.folders.size() || shape.files.size() != tree.files.size() ||
        !platform::hasShape(*top, shape))
        return std::nullopt;

    // As a folder that placeFiles() makes: under its own name inside a folder that the install made, and beside its
    // place under a hidden name elsewhere. Two mounts of one file system rename nothing between them, nor a folder
    // where another is mounted; a name that someone took meanwhile is theirs.
    const auto name = parent->isMade ? own : nameOf(besideName(destination, "new").path);
    if (const auto moved = sourceParent->moveTo(nameOf(source), *parent->held, name); !moved)
        return moved.code == EXDEV || moved.code == EBUSY || moved.code == EEXIST || isRefusal(moved.code)
                   ? std::nullopt
                   : std::optional(failedCopy(source, destination, moved));
    const auto path = parent->path + '/' + name;
    parent->names.insert(own);
    platform::checkpoint("tree-moved");
    auto held = parent->held->open(name);
    if (!held || !held->isSameAs(*top)) {
        // The tree is still the placement's, under whatever name it has now, and goes with the failure.
        std::vector<std::string> left;
        if (const auto identity = platform::identityOf(top->get()))
            takeAwayFrom(*parent->held, name, {identity, isReplaceable}, left);
        addReturnData(kReturnDestinationPath, destination);
        return logAndReturn(kErrCopyFailed, "CFilePlacement::placeFiles: \"%s\" was replaced as it was moved!",
                            path.c_str());
    }
    if (!parent->isMade)
        m_stages.push_back({destination, path, parentPath});
    m_written.push_back({destination, true, {}, platform::identityOf(held->get())});
    for (const auto& folder : tree.folders)
        m_written.push_back({std::string(destination).append(1, '/').append(folder), true});
    m_written.push_back(Written{destination, false, std::move(tree.files)});
    auto& made = m_folders.emplace(destination, Folder{std::move(held), path, parentPath, true}).first->second;
    keepFew(made);
    platform::checkpoint("files-copying");
    return kSuccess;
}

// The helper checks the tree, makes it its own and moves it in whole, beside its place first. What it placed is
// written down before it is asked, since one that falls silent or ends may have placed the tree or only staged it. One
// that answers no placed nothing: what stands at the destination then is not the tree.
std::optional<KivoStatus> CFilePlacement::handTree(Tree& tree, const std::string& destination, Folder& parent) {
    if (!parent.exists)
        return std::nullopt;
    const auto own = nameOf(destination);
    const auto path = parent.path + '/' + own;
    const auto written = m_written.size();
    m_written.push_back({destination, true});
    for (const auto& folder : tree.folders)
        m_written.push_back({std::string(destination).append(1, '/').append(folder), true});
    m_written.push_back(Written{destination, false, tree.files});
    const auto stage = besideName(path, "new").path;
    m_stages.push_back({destination, stage, parentOf(destination)});
    const auto placed =
        helper().placeTree(itemPath(tree.source), path, nameOf(stage), tree.folders, tree.files, tree.fileMode);
    const bool isStaged = placed != kSuccess && !isMissing(stage);
    const bool isInPlace = placed == kSuccess || (placed && !isStaged && !isMissing(path));
    if (!placed && !isStaged && !isInPlace) {
        m_stages.pop_back();
        m_written.resize(written);
        return std::nullopt;
    }
    m_stages.back().isInPlace = isInPlace;
    parent.names.insert(own);
    m_folders.emplace(destination, Folder{std::nullopt, isInPlace ? path : stage, parentOf(destination), true});
    platform::checkpoint("files-copying");
    return placed.value_or(kErrHelperCopyFailed);
}

KivoStatus CFilePlacement::makeFolder(const std::string& path) {
    if (!m_isOpen)
        return makeDirectory(path);
    const auto own = itemPath(path);
    Folder* folder = nullptr;
    if (const auto status = reachFolder(own, kErrCreateFolderFailed, folder); status < 0)
        return status;
    // The helper makes a folder with the first files that go there; only one that stays empty is asked for alone.
    if (!folder->exists)
        m_foldersForHelper.push_back(own);
    return kSuccess;
}

// The folders of an unpacked tree are many beside each other: the one around them is walked to once and held.
std::optional<platform::HeldFolder> CFilePlacement::reachSource(const std::string& path) {
    const auto parentPath = parentOf(path);
    auto parent = std::ranges::find(m_sourceParents, parentPath, &decltype(m_sourceParents)::value_type::first);
    if (parent == m_sourceParents.end()) {
        auto held = platform::HeldFolder::reach(parentPath);
        if (!held)
            return platform::HeldFolder::reach(path);
        if (m_sourceParents.size() == kSourceParentsHeld)
            m_sourceParents.erase(m_sourceParents.begin());
        m_sourceParents.emplace_back(parentPath, std::move(*held));
        parent = std::prev(m_sourceParents.end());
    }
    std::rotate(parent, std::next(parent), m_sourceParents.end());
    return m_sourceParents.back().second.open(nameOf(path));
}

bool CFilePlacement::isBelowHelped(const std::string& path) const {
    for (auto folder = parentOf(path); !folder.empty() && folder != "/"; folder = parentOf(folder)) {
        if (const auto known = m_folders.find(folder); known != m_folders.end())
            return !known->second.held;
    }
    return false;
}

// A folder whose descriptor was let go is taken again only where it still lies at its path.
bool CFilePlacement::isOpen(Folder& folder) {
    if (!folder.held->isOpen() && !folder.held->reopen()) {
        errno = ESTALE;
        return false;
    }
    keepFew(folder);
    return true;
}

// Only the folders used last stay open; the others are let go and taken again when they are needed.
void CFilePlacement::keepFew(Folder& folder) {
    std::erase(m_heldFolders, &folder);
    m_heldFolders.push_back(&folder);
    if (m_heldFolders.size() <= kFoldersHeld)
        return;
    m_heldFolders.front()->held->close();
    m_heldFolders.erase(m_heldFolders.begin());
}

// The helper makes a folder with all that is missing on its way.
void CFilePlacement::noteMade(const std::string& path) {
    for (auto folder = m_folders.find(path); folder != m_folders.end() && !folder->second.exists;
         folder = m_folders.find(folder->second.parent))
        folder->second.exists = true;
}

KivoStatus CFilePlacement::reachFolder(const std::string& path, KivoStatus inTheWay, Folder*& folder) {
    if (const auto known = m_folders.find(path); known != m_folders.end()) {
        folder = &known->second;
        return kSuccess;
    }
    const bool isInStage = std::ranges::any_of(m_stages, [&](const Stage& stage) {
        return !stage.isInPlace && platform::isWithin(path, stage.path) && path != stage.path;
    });
    if (!isInStage) {
        if (auto held = platform::HeldFolder::reach(path)) {
            if (const auto status = checkGuarded(path, held->get()); status < 0)
                return status;
            auto names = held->names();
            // What an ended install set aside may be back under its own name.
            if (names && clearLeftIn(*held, *names))
                names = held->names();
            // A folder that may be searched but not listed is the helper's, as one that may not be written.
            const bool mayNotList = !names && isRefusal(errno);
            if (!names && !mayNotList) {
                addReturnData(kReturnDestinationPath, path);
                return logAndReturn(kErrListFolderFailed, "CFilePlacement::placeFiles: \"%s\" cannot be listed!",
                                    path.c_str());
            }
            if (mayNotList)
                logWarning("CFilePlacement::placeFiles: the process may not list \"%s\", the helper copies its files.",
                           path.c_str());
            // The helper, which writes the folder around it, writes it too, without a try of the process first.
            if (mayNotList || isBelowHelped(path))
                held.reset();
            Folder reached{std::move(held), path};
            reached.knowsNames = names.has_value();
            if (names)
                reached.names.insert(names->begin(), names->end());
            folder = &m_folders.emplace(path, std::move(reached)).first->second;
            if (folder->held)
                keepFew(*folder);
            return kSuccess;
        }
        if (isRefusal(errno)) {
            // Not even to be looked at: the helper, which may, tells whether the folder is there. One that is not is
            // made as any other, under a hidden name first.
            logWarning("CFilePlacement::placeFiles: the process may not reach \"%s\", the helper copies its files.",
                       path.c_str());
            if (helper().isDirectory(path) == kSuccess) {
                Folder helped{std::nullopt, path};
                helped.knowsNames = false;
                folder = &m_folders.emplace(path, std::move(helped)).first->second;
                return kSuccess;
            }
        } else if (errno != ENOENT) {
            // A link or a file in the way, which the copy would have gone through.
            const int reason = errno;
            return inTheWay == kErrCreateFolderFailed ? failedFolder(path, reason)
                                                      : failedCopy(path, path, platform::walkFailure(reason));
        }
    }
    const auto parentPath = parentOf(path);
    Folder* parent = nullptr;
    if (parentPath.empty() || parentPath == path) {
        addReturnData(kReturnDestinationPath, path);
        return kErrFolderNotFound;
    }
    if (const auto status = reachFolder(parentPath, inTheWay, parent); status < 0)
        return status;
    return makeInside(path, *parent, !parent->isMade, folder);
}

KivoStatus CFilePlacement::checkGuarded(const std::string& path, int folder) const {
    for (const auto& [token, owner] : m_guarded) {
        if (path == token || !platform::isWithin(path, token))
            continue;
        struct stat facts {};
        if (::fstat(folder, &facts) == 0 && MachinePlaces::mayHoldItems(facts, owner, m_recorded.contains(path)))
            return kSuccess;
        addReturnData(kReturnSourcePath, path);
        return logAndReturn(kErrCreateFolderFailed,
                            "CFilePlacement::placeFiles: \"%s\" is another account's, or others may write it, so no "
                            "machine-wide item goes into it!",
                            path.c_str());
    }
    return kSuccess;
}

KivoStatus CFilePlacement::checkFolderInPlace(const std::string& path) const {
    const auto item = itemPath(path);
    const auto token = std::ranges::find_if(m_guarded, [&](const auto& guarded) {
        return item != guarded.first && platform::isWithin(item, guarded.first);
    });
    if (token == m_guarded.end())
        return kSuccess;
    // Nothing there, or no folder, which the copy judges itself.
    const auto held = platform::HeldFolder::reach(item);
    if (!held)
        return kSuccess;
    struct stat facts {};
    const auto isEmpty = [&] {
        const auto names = held->names();
        return names && names->empty();
    };
    if (::fstat(held->get(), &facts) == 0 &&
        (MachinePlaces::mayHoldItems(facts, token->second, m_recorded.contains(item)) ||
         isReplaceableInPlace(facts, isEmpty)))
        return kSuccess;
    logWarning("CFilePlacement::placeFiles: Directory \"%s\" exists when trying to copy file with the same name.",
               path.c_str());
    addReturnData(kReturnSourcePath, path);
    return kErrFolderInPlaceOfFile;
}

// The deepest folder of the path that is there, for an act by path. One found fit is not looked at again.
KivoStatus CFilePlacement::checkGuardedPath(const std::string& path) {
    const auto isGuarded = [&](const std::string& folder) {
        return std::ranges::any_of(m_guarded, [&](const auto& guarded) {
            return folder != guarded.first && platform::isWithin(folder, guarded.first);
        });
    };
    for (auto folder = itemPath(path); isGuarded(folder) && !m_fitFolders.contains(folder); folder = parentOf(folder)) {
        if (const auto held = platform::HeldFolder::reach(folder)) {
            const auto status = checkGuarded(folder, held->get());
            if (status >= 0)
                m_fitFolders.insert(folder);
            return status;
        }
        if (errno != ENOENT)
            break;
    }
    return kSuccess;
}

// A folder of the install's own folder is made at once under its own name. Any other is the first missing one on its
// way, and is built under a hidden name of the form that the next placement around it clears after a kill; only where
// the helper makes it and may not write the folder around it, as for the first folder of one of its places, it takes
// its own name at once.
KivoStatus CFilePlacement::makeInside(const std::string& path, Folder& parent, bool isStage, Folder*& folder) {
    const auto own = nameOf(path);
    const auto name = isStage ? nameOf(besideName(path, "new").path) : own;
    Folder made{std::nullopt, parent.path + '/' + name, parentOf(path), true, false};
    if (parent.held && !isOpen(parent))
        return failedCopy(parent.path, path, platform::walkFailure(errno));
    if (parent.held) {
        made.held = parent.held->make(name, kMadeFolderMode);
        if (!made.held && !isRefusal(errno))
            return failedFolder(made.path, errno);
        made.exists = made.held.has_value();
        if (!made.held)
            logWarning("CFilePlacement::placeFiles: the process may not write \"%s\", the helper makes \"%s\".",
                       parent.path.c_str(), own.c_str());
    }
    if (isStage && !made.held && !HelperPlaces::wouldAdmit(made.path, HelperPlaces::Reach::Make)) {
        isStage = false;
        made.path = parent.path + '/' + own;
    }
    if (isStage)
        m_stages.push_back({path, made.path, parentOf(path)});
    m_written.push_back({path, true, {}, made.held ? platform::identityOf(made.held->get()) : std::nullopt});
    folder = &m_folders.emplace(path, std::move(made)).first->second;
    if (folder->held)
        keepFew(*folder);
    return kSuccess;
}

KivoStatus CFilePlacement::finishFolders() {
    // Those inside first, which the helper makes with what is missing on their way.
    for (size_t i = m_foldersForHelper.size(); i-- > 0;) {
        const auto& path = m_foldersForHelper[i];
        const auto& folder = m_folders.at(path);
        if (folder.exists)
            continue;
        if (const auto status = helper().makeDir(folder.path); status < 0)
            return status;
        noteMade(path);
    }
    m_foldersForHelper.clear();
    for (auto& stage : m_stages) {
        if (stage.isInPlace || !m_folders.at(stage.path).exists)
            continue;
        if (const auto status = putInPlace(stage); status < 0)
            return status;
        stage.isInPlace = true;
    }
    for (const auto& [path, folder] : m_folders) {
        if (folder.held && !folder.isMade && !folder.held->isStillAt()) {
            addReturnData(kReturnDestinationPath, path);
            return logAndReturn(kErrCopyFailed, "CFilePlacement::finishFolders: \"%s\" was moved during the install!",
                                path.c_str());
        }
    }
    m_heldFolders.clear();
    m_folders.clear();
    m_sourceParents.clear();
    return kSuccess;
}

// Whoever may write the folder around a stage may have moved it away and put a folder of their own under its hidden
// name: what then takes the final name is not what the install built.
KivoStatus CFilePlacement::putInPlace(Stage& stage) {
    const auto& made = m_folders.at(stage.path);
    auto& parent = m_folders.at(stage.parent);
    if (!made.held || !parent.held)
        return helper().renameFile(stage.hidden, stage.path);
    const auto hidden = nameOf(stage.hidden);
    const auto own = nameOf(stage.path);
    if (const auto result = isOpen(parent) ? parent.held->rename(hidden, own) : platform::walkFailure(errno); !result)
        return failedCopy(stage.hidden, stage.path, result);
    if (const auto placed = parent.held->open(own); placed && placed->isSameAs(*made.held))
        return kSuccess;
    stage.isLost = true;
    parent.held->rename(own, hidden);
    addReturnData(kReturnDestinationPath, stage.path);
    return logAndReturn(kErrCopyFailed, "CFilePlacement::finishFolders: \"%s\" was replaced during the install!",
                        stage.hidden.c_str());
}

// An item of a folder that is still being built lies below its hidden name.
std::string CFilePlacement::whereNow(const std::string& path) const {
    for (const auto& stage : m_stages) {
        if (!stage.isInPlace && platform::isWithin(path, stage.path))
            return stage.hidden + path.substr(stage.path.size());
    }
    return path;
}

bool CFilePlacement::isInLostStage(const std::string& path) const {
    return std::ranges::any_of(
        m_stages, [&](const Stage& stage) { return stage.isLost && platform::isWithin(path, stage.path); });
}

// A file that the install wrote into a folder that it did not make: no more than any writer of that folder may take
// away.
bool CFilePlacement::isPlacedFile(const struct stat& item, const struct stat& folder) {
    return !S_ISDIR(item.st_mode) && isReplaceable(item, folder);
}

// A destination that moved while it was held keeps what was placed there under no path that the pass by path reaches.
void CFilePlacement::removePlacedThroughFolders() {
    for (auto& [path, folder] : m_folders) {
        if (!folder.held || folder.placed.empty() || !isOpen(folder))
            continue;
        for (const auto& name : folder.placed) {
            std::vector<std::string> left;
            if (const auto result = takeAwayFrom(*folder.held, name, {std::nullopt, isPlacedFile}, left); !result)
                logError("CFilePlacement::rollBack: \"%s\" in \"%s\" could not be removed, error %d!", name.c_str(),
                         path.c_str(), result.code);
        }
    }
}

KivoStatus CFilePlacement::retire(const std::string& path) {
    if (!m_isOpen)
        return CFileOperation::deleteFile(path);
    clearLeftOnWay(path);
    return exists(path) ? setAside(itemPath(path)) : kSuccess;
}

void CFilePlacement::clearLeftOnWay(const std::string& path) {
    if (!m_isOpen)
        return;
    // From the nearest folder on the way that is there, inwards through those that clearing it brings back.
    std::vector<std::string> way{itemPath(path)};
    for (auto folder = parentOf(way.back());
         folder.size() > 1 && !m_clearedFolders.contains(folder) && isMissing(folder); folder = parentOf(folder))
        way.push_back(folder);
    std::ranges::reverse(way);
    for (const auto& item : way)
        clearLeftBeside(item);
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

// A folder that the install made holds only what it wrote, and what it wrote there before is its own to replace.
KivoStatus CFilePlacement::replaceMade(const Folder& folder, const std::string& name) {
    if (!folder.held)
        return CFileOperation::deleteFile(folder.path + '/' + name);
    std::vector<std::string> left;
    if (const auto result = takeAwayFrom(*folder.held, name, {std::nullopt, isReplaceable}, left); !result)
        return failedCopy(folder.path + '/' + name, folder.path + '/' + name, result);
    return kSuccess;
}

KivoStatus CFilePlacement::setAside(const std::string& path) {
    if (const auto folder = platform::HeldFolder::reach(parentOf(path)); folder && folder->mayChange())
        return setAsideJudged(*folder, path);
    // The process may not change the folder: the helper renames for it, and judges what it moves itself.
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
    if (folder.empty() || m_clearedFolders.contains(folder))
        return;
    const auto held = platform::HeldFolder::reach(folder);
    if (const auto names = held ? held->names() : std::nullopt)
        clearLeftIn(*held, *names);
    m_clearedFolders.insert(folder);
}

namespace {

void logStays(const std::string& left, int code) {
    logWarning("CFilePlacement::clearLeftBeside: \"%s\" stays, since it may not be what an ended install left there, "
               "error %d.",
               left.c_str(), code);
}

// The item goes back to its own name where nothing stands under that name; otherwise, or with no name to go back to,
// it is taken away.
void putBack(const platform::HeldFolder& from, const std::string& left, const platform::HeldFolder& folder,
             const std::string& item) {
    std::vector<std::string> stayed;
    auto result = platform::FileResult();
    if (!item.empty() && platform::identityOf(folder.get(), item.c_str()) == std::nullopt && errno == ENOENT)
        result = platform::setAside(from.get(), left, folder.get(), item, kLeftover);
    else
        result = takeAwayFrom(from, left, kLeftover, stayed);
    if (!result || !stayed.empty())
        logStays(from.path() + '/' + left, result.code);
}

// Where the process may not change the folder, the helper put the item there for it and takes it away again by path,
// judging it itself.
void putBackThroughHelper(const std::string& left, const std::string& item) {
    const auto status = !item.empty() && !exists(item) ? rename(left, item) : CFileOperation::deleteFile(left);
    if (status < 0)
        logError("CFilePlacement::clearLeftBeside: \"%s\", left by an ended install, stays, status = %d!", left.c_str(),
                 status);
}

void putBackHeldThroughHelper(const std::string& holder, const std::string& folder) {
    std::error_code error;
    std::vector<fs::path> held;
    for (fs::directory_iterator entry(holder, error), end; !error && entry != end; entry.increment(error))
        held.push_back(entry->path());
    for (const auto& left : held)
        putBackThroughHelper(left, fs::path(folder) / left.filename());
    putBackThroughHelper(holder, "");
}

// A long name was set aside alone in a hidden folder of its own, which is judged before what it holds.
std::optional<platform::HeldFolder> holderOf(const platform::HeldFolder& folder, const std::string& name) {
    struct stat facts {};
    struct stat folderFacts {};
    auto holder = folder.open(name);
    if (!holder || ::fstat(holder->get(), &facts) != 0 || ::fstat(folder.get(), &folderFacts) != 0 ||
        !isMadeHere(facts, folderFacts)) {
        logStays(folder.path() + '/' + name, errno);
        return std::nullopt;
    }
    return holder;
}

}  // namespace

bool CFilePlacement::clearLeftIn(const platform::HeldFolder& folder, const std::vector<std::string>& names) {
    if (!m_clearedFolders.insert(folder.path()).second)
        return false;
    bool hasCleared = false;
    std::optional<bool> mayChangeFolder;
    for (const auto& name : names) {
        const auto left = parseBesideName(name);
        if (!left || !hasEnded(left->pid))
            continue;
        hasCleared = true;
        const bool mayChange = mayChangeFolder ? *mayChangeFolder : *(mayChangeFolder = folder.mayChange());
        if (!mayChange && !left->item.empty())
            putBackThroughHelper(folder.path() + '/' + name, left->isSetAside ? folder.path() + '/' + left->item : "");
        else if (!mayChange)
            putBackHeldThroughHelper(folder.path() + '/' + name, folder.path());
        if (!mayChange)
            continue;
        if (!left->item.empty()) {
            putBack(folder, name, folder, left->isSetAside ? left->item : "");
            continue;
        }
        const auto holder = holderOf(folder, name);
        const auto held = holder ? holder->names() : std::nullopt;
        for (const auto& item : held ? *held : std::vector<std::string>{})
            putBack(*holder, item, folder, item);
        if (holder)
            putBack(folder, name, folder, "");
    }
    return hasCleared;
}

void CFilePlacement::clearReplaced(const std::vector<std::string>& items) {
    std::map<std::string, std::set<std::string>, std::less<>> standing;
    for (const auto& item : items) {
        const auto path = itemPath(item);
        if (!isMissing(path))
            standing[parentOf(path)].insert(nameOf(path));
    }
    for (const auto& [path, names] : standing) {
        const auto folder = platform::HeldFolder::reach(path);
        const auto entries = folder ? folder->names() : std::nullopt;
        for (const auto& entry : entries ? *entries : std::vector<std::string>{}) {
            const auto left = parseBesideName(entry);
            if (!left || !hasEnded(left->pid))
                continue;
            std::optional<std::vector<std::string>> held;
            if (left->item.empty()) {
                const auto holder = folder->open(entry);
                held = holder ? holder->names() : std::nullopt;
            }
            const bool goes = left->item.empty() ? held && held->size() == 1 && names.contains(held->front())
                                                 : names.contains(left->item);
            if (!goes)
                continue;
            auto leftPath = path + '/';
            leftPath += entry;
            std::vector<std::string> stayed;
            if (!folder->mayChange()) {
                if (const auto status = CFileOperation::deleteFile(leftPath); status < 0)
                    logError("CFilePlacement::clearReplaced: \"%s\", left by an ended install, stays, status = %d!",
                             leftPath.c_str(), status);
            } else if (const auto result = takeAwayFrom(*folder, entry, kLeftover, stayed);
                       !result || !stayed.empty()) {
                logStays(leftPath, result.code);
            }
        }
    }
}

namespace {

// The hidden folder that holds a set-aside item of a long name, with the name that it has now: an account that may
// rename the entries of the folder around it may have given it another.
std::optional<std::pair<platform::HeldFolder, std::string>> heldHolder(
    const platform::HeldFolder& folder, const std::string& holder, const std::optional<platform::ItemIdentity>& made) {
    if (holder.empty())
        return std::nullopt;
    const auto name = made ? nameIn(folder, nameOf(holder), *made) : std::optional(nameOf(holder));
    auto held = name ? folder.open(*name) : std::nullopt;
    if (!held || (made && platform::identityOf(held->get()) != made))
        return std::nullopt;
    return std::pair{std::move(*held), *name};
}

}  // namespace

bool CFilePlacement::keep() {
    std::vector<std::string> left;
    for (const auto& item : m_setAside) {
        const auto& aside = item.holder.empty() ? item.aside : item.holder;
        // What the helper set aside for the process, which may not change that folder, the helper deletes.
        if (!item.identity) {
            if (const auto status = CFileOperation::deleteFile(aside); status < 0)
                logError("CFilePlacement::keep: the replaced \"%s\" could not be deleted, status = %d!", aside.c_str(),
                         status);
            continue;
        }
        const auto folder = platform::HeldFolder::reach(parentOf(item.path));
        const auto holder = folder ? heldHolder(*folder, item.holder, item.holderIdentity) : std::nullopt;
        const auto* around = holder ? &holder->first : folder ? &*folder : nullptr;
        const auto name = holder ? nameOf(item.path) : nameOf(item.aside);
        const auto before = left.size();
        const auto result =
            around ? takeAwayFrom(*around, name, {item.identity, isReplaceable}, left) : platform::walkFailure(errno);
        if (!result && left.size() == before)
            logError("CFilePlacement::keep: \"%s\" is no longer what was set aside there, and stays, error %d!",
                     aside.c_str(), result.code);
        if (result && holder)
            ::unlinkat(folder->get(), holder->second.c_str(), AT_REMOVEDIR);
    }
    clear();
    for (const auto& path : left)
        logWarning("CFilePlacement::keep: \"%s\" is another account's, and stays where it lies!", path.c_str());
    if (!left.empty())
        addReturnData(kReturnSourcePath, left.front());
    return !left.empty();
}

void CFilePlacement::rollBack() {
    if (!m_isOpen)
        return;
    // The paths of the failure that led here stay what the host is told, whatever taking back looks at.
    const KeptReturnData kept;
    removePlacedThroughFolders();
    for (size_t i = m_written.size(); i-- > 0;) {
        if (m_written[i].names.empty())
            takeBack(m_written[i]);
        else
            takeBackFiles(m_written[i]);
    }
    for (size_t i = m_setAside.size(); i-- > 0;) {
        const auto& [path, aside, holder, identity, holderIdentity] = m_setAside[i];
        if (identity) {
            putBackJudged(m_setAside[i]);
            continue;
        }
        if (const auto status = rename(aside, path); status < 0)
            logError("CFilePlacement::rollBack: \"%s\" could not be put back from \"%s\", status = %d!", path.c_str(),
                     aside.c_str(), status);
        else if (!holder.empty())
            CFileOperation::deleteFile(holder);
    }
    clear();
}

// A file among the names of a folder goes only as a file of the process's own, which is no more than any writer of that
// folder may take away.
void CFilePlacement::takeBackFiles(const Written& written) {
    if (isInLostStage(written.path))
        return;
    const auto now = whereNow(written.path);
    const auto folder = platform::HeldFolder::reach(now);
    const bool isHelped = !folder || !folder->mayChange();
    std::vector<std::string> left;
    for (size_t n = written.names.size(); n-- > 0;) {
        const auto& name = written.names[n];
        // The helper's, which removes what it placed.
        if (isHelped)
            CFileOperation::deleteFile(std::string(now).append(1, '/').append(name));
        else if (const auto result = takeAwayFrom(*folder, name, {std::nullopt, isPlacedFile}, left); !result)
            logError("CFilePlacement::rollBack: \"%s\" in \"%s\" is not what the install wrote, and stays, error %d!",
                     name.c_str(), now.c_str(), result.code);
    }
}

// Only the very item that the install made goes. A folder that the install made, but did not move into place whole,
// may have received what others wrote since, and goes only once it is empty again.
void CFilePlacement::takeBack(const Written& written) {
    // A lost stage's own folder, which an account may have given another name, is sought by its identity alone.
    const bool isStageFolder =
        std::ranges::any_of(m_stages, [&](const Stage& stage) { return stage.path == written.path; });
    if (isInLostStage(written.path) && !(isStageFolder && written.identity))
        return;
    const auto now = whereNow(written.path);
    const auto folder = platform::HeldFolder::reach(parentOf(now));
    if (!folder || !folder->mayChange()) {
        // The helper's, which removes what it placed.
        bool isEmpty = false;
        if (!written.isMadeFolder || (CFileOperation::directoryIsEmpty(now, isEmpty) >= 0 && isEmpty))
            CFileOperation::deleteFile(now);
        return;
    }
    const platform::Judged judged{written.identity, isReplaceable};
    // A made folder that an account renamed meanwhile goes from where it lies now, with what of the install it holds.
    const bool isAtItsName =
        !written.identity || platform::identityOf(folder->get(), nameOf(now).c_str()) == written.identity;
    bool isEmpty = false;
    if (written.isMadeFolder && isAtItsName && !(CFileOperation::directoryIsEmpty(now, isEmpty) >= 0 && isEmpty))
        return;
    std::vector<std::string> left;
    if (const auto result = takeAwayFrom(*folder, nameOf(now), judged, left); !result && left.empty())
        logError("CFilePlacement::rollBack: \"%s\" is not what the install wrote, and stays, error %d!", now.c_str(),
                 result.code);
}

// Back under its own name, where nothing took it meanwhile: what stands there now is someone else's and stays. An item
// that an account renamed meanwhile in the same folder comes back from the name that it has now.
void CFilePlacement::putBackJudged(const SetAside& item) {
    const auto folder = platform::HeldFolder::reach(parentOf(item.path));
    const auto own = nameOf(item.path);
    const auto holder = folder ? heldHolder(*folder, item.holder, item.holderIdentity) : std::nullopt;
    platform::FileResult result = platform::walkFailure(folder ? ESTALE : errno);
    if (folder) {
        const auto& from = holder ? holder->first : *folder;
        const auto aside = holder ? own : nameOf(item.aside);
        const platform::Judged judged{item.identity, isReplaceable};
        result = platform::setAside(from.get(), aside, folder->get(), own, judged);
        if (mayLieElsewhere(result, judged)) {
            if (const auto now = nameIn(from, aside, *item.identity); now && *now != aside)
                result = platform::setAside(from.get(), *now, folder->get(), own, judged);
        }
    }
    if (!result) {
        logError("CFilePlacement::rollBack: \"%s\" could not be put back from \"%s\", error %d!", item.path.c_str(),
                 item.aside.c_str(), result.code);
        return;
    }
    if (holder)
        ::unlinkat(folder->get(), holder->second.c_str(), AT_REMOVEDIR);
}

void CFilePlacement::clear() {
    m_isOpen = false;
    m_written.clear();
    m_setAside.clear();
    m_clearedFolders.clear();
    m_heldFolders.clear();
    m_folders.clear();
    m_sourceParents.clear();
    m_foldersForHelper.clear();
    m_stages.clear();
    m_guarded.clear();
    m_recorded.clear();
    m_fitFolders.clear();
}

bool isReplaceableInPlace(const struct stat& facts, const std::function<bool()>& isEmpty) {
    return S_ISDIR(facts.st_mode) && facts.st_uid == ::geteuid() && !platform::othersMayWrite(facts) && isEmpty();
}

RoomNeed roomForFile(const std::string& destination, std::uint64_t size, bool isFile) {
    return {parentOf(destination), isFile ? inBlocks(size) : 0, destination};
}

namespace {

using RoomOfFolder = std::map<std::string, std::optional<platform::FreeSpace>, std::less<>>;

// A folder that is not there yet has the room of the nearest one above it, which is asked once for all below it.
std::optional<platform::FreeSpace> roomAt(const std::string& folder, RoomOfFolder& known) {
    if (const auto found = known.find(folder); found != known.end())
        return found->second;
    struct stat facts {};
    const auto parent = parentOf(folder);
    const bool isAbsent =
        ::stat(folder.c_str(), &facts) != 0 && errno == ENOENT && !parent.empty() && parent.size() < folder.size();
    auto room = isAbsent ? roomAt(parent, known) : platform::freeSpaceAt(folder);
    known.emplace(folder, room);
    return room;
}

}  // namespace

KivoStatus checkRoomFor(const std::vector<RoomNeed>& needs) {
    struct Need {
        std::uint64_t bytes = 0;
        std::uint64_t room = 0;
        std::string example;
    };
    std::map<std::uint64_t, Need> byFileSystem;
    // Files that share a folder share its file system.
    RoomOfFolder roomOfFolder;
    for (const auto& [folder, bytes, destination, movedFrom] : needs) {
        const auto room = roomAt(folder, roomOfFolder);
        if (!room || movedFrom == room->fileSystem)
            continue;
        auto& need = byFileSystem[room->fileSystem];
        need.bytes += bytes;
        need.room = room->bytes;
        need.example = destination;
    }
    for (const auto& [fileSystem, need] : byFileSystem) {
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

RoomNeed roomForCopy(const std::string& source, const std::string& destination) {
    struct stat facts {};
    if (::lstat(source.c_str(), &facts) != 0)
        std::memset(&facts, 0, sizeof facts);
    // A folder may itself be where another file system is mounted.
    if (S_ISDIR(facts.st_mode))
        return {itemPath(destination), bytesBelow(source), destination};
    return roomForFile(destination, facts.st_size, S_ISREG(facts.st_mode));
}

KivoStatus checkRoomFor(const std::vector<std::pair<std::string, std::string>>& copies) {
    std::vector<RoomNeed> needs;
    needs.reserve(copies.size());
    for (const auto& [source, destination] : copies)
        needs.push_back(roomForCopy(source, destination));
    return checkRoomFor(needs);
}

}  // namespace CORVANE_KIVO

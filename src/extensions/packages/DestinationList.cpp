#include "extensions/packages/DestinationList.h"

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include <Poco/Ascii.h>
#include <Poco/String.h>

#include "database/KivoDBWrapper.h"
#include "extensions/packages/InstallNote.h"
#include "files/FileOperation.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/text/StringUtil.h"
#include "platform/Accounts.h"
#include "platform/FolderCopy.h"

namespace CORVANE_KIVO {
namespace {

namespace fs = std::filesystem;

// A first component shorter than this is never taken alone.
constexpr std::size_t kShortestFolderPath = 3;

// Whether the path is its own normal form already, as nearly every destination is: no blank at either end, and no
// empty, "." or ".." component.
bool isPlainPath(std::string_view path) {
    const auto isBlank = [](char character) { return Poco::Ascii::isSpace(character); };
    if (path.empty() || isBlank(path.front()) || isBlank(path.back()))
        return false;
    for (size_t start = path.front() == '/' ? 1 : 0; start < path.size();) {
        const auto end = std::min(path.find('/', start), path.size());
        const auto component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// The item that the file operations take the path for.
std::string itemOf(const std::string& path) {
    std::string item = isPlainPath(path) ? path : std::string(fs::path(Poco::trim(path)).lexically_normal());
    if (item.ends_with('/'))
        item.pop_back();
    return item;
}

std::string keyOf(const std::string& path) {
    return utils::CStringUtil::toLower(itemOf(path));
}

std::size_t hashOf(const std::string& key) {
    return std::hash<std::string>{}(key);
}

// The folders above the path, outermost first.
std::vector<std::string> foldersAbove(const std::string& path) {
    std::vector<std::string> folders;
    for (auto slash = path.find('/', kShortestFolderPath); slash != path.npos; slash = path.find('/', slash + 1))
        folders.push_back(path.substr(0, slash));
    return folders;
}

// Such a folder replaces what is at its destination; any other is only made.
bool isWholeFolder(const CDestFileInfo& record) {
    return record.m_isFolder &&
           (record.m_fileType == KivoContentFileType::Plugin || record.m_fileType == KivoContentFileType::Fxrs);
}

bool isPlainFolder(const CDestFileInfo& record) {
    return record.m_isFolder && !isWholeFolder(record);
}

// Looks through a link, which the copy would replace. A folder that cannot be listed may hold anything.
bool holdsSomething(const std::string& folder) {
    bool isEmpty = false;
    return CFileOperation::isDirectory(folder + '/') == kSuccess &&
           (CFileOperation::directoryIsEmpty(folder, isEmpty) < 0 || !isEmpty);
}

KivoStatus refuseFolder(const std::string& folder) {
    addReturnData(kReturnSourcePath, folder);
    return logAndReturn(kErrCreateFolderFailed, "There is already a file with the same name as the directory \"%s\".",
                        folder.c_str());
}

}  // namespace

CKnownPaths::CKnownPaths(const std::vector<CDestFileInfo>& installedFiles, const std::string& extensionName) {
    for (const auto& record : installedFiles)
        (isWholeFolder(record) ? m_ownWholeFolders : m_ownPaths).insert(keyOf(record.m_destination));
    initCreatedFolders();
    for (const auto& folder : InstallNote(extensionName).ownFolders())
        m_createdFolders.insert(utils::CStringUtil::toLower(folder));
    // Only an ordinary account has the helper place items for it.
    if (!context().m_isRunningAsRoot && !extensionName.empty())
        m_helperPlaced =
            database().getHelperPlacedItems(static_cast<int>(platform::currentAccount().uid), extensionName).value;
}

void CKnownPaths::initCreatedFolders() {
    std::vector<std::string> folders;
    database().getAllCreatedFolders(folders);
    m_createdFolders.clear();
    for (const auto& folder : folders)
        m_createdFolders.insert(utils::CStringUtil::toLower(folder));
}

bool CKnownPaths::isFolderCreatedByKivo(const std::string& path) const {
    if (m_createdFolders.contains(utils::CStringUtil::toLower(path)))
        return true;
    const auto placed = m_helperPlaced.find(itemOf(path));
    if (placed == m_helperPlaced.end())
        return false;
    const auto identity = platform::identityOf(AT_FDCWD, placed->first.c_str());
    return identity && *identity == placed->second;
}

bool CKnownPaths::isOwn(const std::string& path) const {
    return m_ownPaths.contains(keyOf(path)) || isInOwnWholeFolder(path);
}

bool CKnownPaths::isInOwnWholeFolder(const std::string& path) const {
    return std::ranges::any_of(foldersAbove(keyOf(path) + '/'),
                               [this](const std::string& folder) { return m_ownWholeFolders.contains(folder); });
}

CDestinationList::CDestinationList(std::vector<CDestFileInfo>& records, const CKnownPaths& known, bool oldVersionGoes)
    : m_records(records), m_known(known), m_oldVersionGoes(oldVersionGoes) {
    for (std::size_t index = 0; index < m_records.size(); ++index)
        m_indexByDestination.emplace(hashOf(keyOf(m_records[index].m_destination)), index);
}

bool CDestinationList::anyWithKey(const std::string& key, const auto& visit) const {
    const auto [first, last] = m_indexByDestination.equal_range(hashOf(key));
    return std::any_of(first, last, [&](const auto& indexed) {
        const auto& record = m_records[indexed.second];
        return keyOf(record.m_destination) == key && visit(record);
    });
}

KivoStatus CDestinationList::addFileAndFolderInfo(CDestFileInfo record) {
    record.m_destination = spelledDestination(record);
    if (isListed(record))
        return kSuccess;

    for (const auto& folder : foldersAbove(record.m_destination)) {
        if (!m_addedFolders.insert(folder).second)
            continue;
        if (const auto status = addFolder(folder, record.m_source); status < 0)
            return status;
    }
    if (isPlainFolder(record) && isFileInTheWay(record.m_destination))
        return refuseFolder(record.m_destination);
    if (const auto twin = caseTwinOf(record.m_destination); !twin.empty()) {
        addReturnData(kReturnSourcePath, record.m_destination);
        return logAndReturn(kErrCaseTwinDestinations,
                            "CFileCopyAnalyzer::addFileAndFolderInfo: \"%s\" and \"%s\" are one item on the disk!",
                            twin.c_str(), record.m_destination.c_str());
    }
    append(std::move(record));
    return kSuccess;
}

// The products' disk would keep one of the two, while the records hold both.
std::string CDestinationList::caseTwinOf(const std::string& destination) const {
    const auto item = itemOf(destination);
    std::string twin;
    anyWithKey(keyOf(destination), [&](const CDestFileInfo& other) {
        if (itemOf(other.m_destination) != item)
            twin = other.m_destination;
        return !twin.empty();
    });
    return twin;
}

KivoStatus CDestinationList::checkNoFolderIsLost(const CDestFileInfo& record, bool isInGeneralFolder,
                                                 const char* logPrefix) {
    const auto destination = spelledDestination(record);
    const auto item = itemOf(destination);
    if (!record.m_isFolder) {
        if (isBelowAbsentFolder(item) || !isFolderAt(item) || goesAway(item))
            return kSuccess;
    } else if (!isWholeFolder(record) || !(isInGeneralFolder || destination.ends_with('/')) || !holdsSomething(item) ||
               m_known.isInOwnWholeFolder(item) || isEmptied(item)) {
        return kSuccess;
    }
    logWarning("%sDirectory \"%s\" exists when trying to copy file with the same name.", logPrefix,
               destination.c_str());
    addReturnData(kReturnSourcePath, destination);
    return kErrFolderInPlaceOfFile;
}

KivoStatus CDestinationList::checkRecordsAgree() {
    std::unordered_set<std::string> checked;
    for (const auto& record : m_records) {
        auto needed = itemOf(record.m_destination);
        if (!isPlainFolder(record))
            needed = fs::path(needed).parent_path();
        if (!checked.insert(needed).second)
            continue;
        for (const auto& folder : foldersAbove(needed + '/')) {
            const auto blocks = [&](const CDestFileInfo& item) {
                return blocksFolder(item, needed.substr(folder.size()));
            };
            if (anyWithKey(keyOf(folder), blocks))
                return refuseFolder(needed);
        }
    }
    return kSuccess;
}

// The name of an item that replaces what it finds stays as the package wrote it.
std::string CDestinationList::spelledDestination(const CDestFileInfo& record) {
    const auto& path = record.m_destination;
    const auto slash = path.rfind('/');
    if (isPlainFolder(record) || slash == path.npos)
        return m_spellings.of(path);
    return m_spellings.of(path.substr(0, slash)) + path.substr(slash);
}

KivoStatus CDestinationList::addFolder(const std::string& folder, const std::string& source) {
    const auto presence = isBelowAbsentFolder(folder) ? kErrPathNotFound : CFileOperation::exist(folder);
    if (presence == kErrPathNotFound)
        m_absentFolders.insert(itemOf(folder));
    if (presence == kSuccess) {
        if (isFileInTheWay(folder))
            return refuseFolder(folder);
        if (!m_known.isFolderCreatedByKivo(folder) || CFileOperation::isDirectory(folder) != kSuccess)
            return kSuccess;
    } else if (presence != kErrPathNotFound) {
        return presence;
    }
    append({.m_source = source, .m_unpackedPath = {}, .m_destination = folder, .m_isFolder = true});
    return kSuccess;
}

// Nothing lies below a folder that is not there, however deep, so its entries need not be looked for one by one.
bool CDestinationList::isBelowAbsentFolder(const std::string& path) const {
    if (m_absentFolders.empty())
        return false;
    auto folder = itemOf(path);
    for (auto slash = folder.rfind('/'); slash != folder.npos && slash > 0; slash = folder.rfind('/')) {
        folder.resize(slash);
        if (m_absentFolders.contains(folder))
            return true;
    }
    return false;
}

// Whether a folder, and not a link, stands at the item's path.
bool CDestinationList::isFolderAt(const std::string& item) {
    const auto slash = item.rfind('/');
    if (slash == item.npos || slash == 0)
        return CFileOperation::isDirectory(item) == kSuccess;
    auto [listed, isNew] = m_foldersIn.try_emplace(item.substr(0, slash));
    if (isNew) {
        const auto folder = platform::HeldFolder::reach(listed->first);
        const auto names = folder ? folder->folderNames() : std::nullopt;
        if (names)
            listed->second.emplace(names->begin(), names->end());
        else if (!folder && (errno == ENOENT || errno == ENOTDIR))
            listed->second.emplace();
    }
    // What this process may not list, the file operations ask the helper about.
    if (!listed->second)
        return CFileOperation::isDirectory(item) == kSuccess;
    return listed->second->contains(item.substr(slash + 1));
}

bool CDestinationList::goesAway(const std::string& path) const {
    return m_oldVersionGoes && m_known.isOwn(path) &&
           (CFileOperation::isDirectory(path) != kSuccess || isEmptied(path));
}

// Whether all that the folder holds goes with the installed version.
bool CDestinationList::isEmptied(const std::string& folder) const {
    if (!m_oldVersionGoes)
        return false;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; entry != end; entry.increment(error)) {
        if (!m_known.isOwn(entry->path()))
            return false;
    }
    return !error;
}

// A link that the user or a host has made is followed, but not one that the extension brought.
bool CDestinationList::isFileInTheWay(const std::string& folder) const {
    if (CFileOperation::isDirectory(folder) == kSuccess || goesAway(folder))
        return false;
    return CFileOperation::isFile(folder) == kSuccess ||
           (m_known.isOwn(folder) && CFileOperation::isLink(folder) == kSuccess);
}

// Whether the item, once copied, leaves no room for a real folder at `relativePath` below it.
bool CDestinationList::blocksFolder(const CDestFileInfo& item, const std::string& relativePath) {
    if (!isWholeFolder(item))
        return !item.m_isFolder;
    auto path = item.m_unpackedPath;
    for (const auto& name : fs::path(relativePath).relative_path()) {
        path = m_spellings.of(fs::path(path) / name);
        std::error_code error;
        if (const auto kind = fs::symlink_status(path, error); !fs::is_directory(kind))
            return fs::exists(kind);
    }
    return false;
}

bool CDestinationList::isListed(const CDestFileInfo& record) const {
    return anyWithKey(keyOf(record.m_destination), [&](const CDestFileInfo& other) { return other == record; });
}

void CDestinationList::append(CDestFileInfo record) {
    m_indexByDestination.emplace(hashOf(keyOf(record.m_destination)), m_records.size());
    m_records.push_back(std::move(record));
}

}  // namespace CORVANE_KIVO

#include "extensions/Tarn/OrdinaryExtension.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <Poco/Exception.h>

#include "database/KivoDBWrapper.h"
#include "extensions/packages/ExtensionUnpackager.h"
#include "extensions/packages/FileCopyAnalyzer.h"
#include "extensions/packages/InstallNote.h"
#include "extensions/packages/InstallPlaces.h"
#include "extensions/packages/MachineFolders.h"
#include "extensions/packages/Spellings.h"
#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "files/Permissions.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/User.h"
#include "foundation/text/Paths.h"
#include "foundation/text/Texts.h"
#include "hostconfig/TrustFileEditor.h"
#include "platform/Root.h"
#include "platform/Volumes.h"
#include "privileged/HelperPlaces.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {
namespace {

namespace fs = std::filesystem;

// Such a folder is only made; any other record is copied with all that it holds.
bool isPlainFolder(const CDestFileInfo& file) {
    return file.m_isFolder && file.m_fileType != KivoContentFileType::Fxrs &&
           file.m_fileType != KivoContentFileType::Plugin;
}

// What an installed file may do: be run by anyone.
constexpr mode_t kTarnFileMode = 0755;

std::string_view folderOf(std::string_view path) {
    return path.substr(0, path.rfind('/'));
}

std::string_view nameOf(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

// A file that goes with the others of its folder, under the name that it has in the package.
bool isCopiedWithItsFolder(const CDestFileInfo& file) {
    return !file.m_isFolder && !file.m_addToTrustFile && !nameOf(file.m_destination).empty() &&
           nameOf(file.m_destination) == nameOf(file.m_unpackedPath) &&
           file.m_destination.find('/') != std::string::npos && file.m_unpackedPath.find('/') != std::string::npos;
}

bool outlastsDisable(const CDestFileInfo& file) {
    return file.m_isResFile || file.m_isZentuSpecific || file.m_isSysFile;
}

// Those that outlast a disable, with the records of the folders that lead to them.
DestFiles filesOfDisabled(const DestFiles& files) {
    std::unordered_set<std::string_view> parents;
    for (const auto& file : files) {
        if (!outlastsDisable(file))
            continue;
        const std::string_view path = file.m_destination;
        for (auto slash = path.find('/', 1); slash != path.npos; slash = path.find('/', slash + 1))
            parents.insert(path.substr(0, slash));
    }
    auto needed = files;
    std::erase_if(needed, [&](const CDestFileInfo& file) {
        return !outlastsDisable(file) && !(isPlainFolder(file) && parents.contains(file.m_destination));
    });
    return needed;
}

bool mayRequire(KivoExtensionDestType own, KivoExtensionDestType required) {
    using enum KivoExtensionDestType;
    if (own == Machine)
        return required != User && required != Mixed;
    return own != Mixed || required != User;
}

// The files that the placement moves out of the unpacked package instead of copying them: each that goes to one place
// only, with the others of its folder, and that no folder copied whole holds.
std::vector<bool> movedFiles(const DestFiles& copied, bool movesFiles) {
    std::vector<bool> moved(copied.size());
    if (!movesFiles)
        return moved;
    std::unordered_map<std::string_view, int> uses;
    std::vector<std::string_view> wholeFolders;
    for (const auto& file : copied) {
        if (file.m_isFolder && !isPlainFolder(file))
            wholeFolders.push_back(file.m_unpackedPath);
        else if (!file.m_isFolder)
            ++uses[file.m_unpackedPath];
    }
    for (size_t index = 0; index < copied.size(); ++index) {
        const auto& file = copied[index];
        moved[index] = isCopiedWithItsFolder(file) && file.m_fileType != KivoContentFileType::Fxrs &&
                       uses[file.m_unpackedPath] == 1 &&
                       std::ranges::none_of(wholeFolders, [&](std::string_view folder) {
                           return platform::isWithin(file.m_unpackedPath, folder);
                       });
    }
    return moved;
}

std::string_view withoutSlash(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    return path;
}

// Empty for a path of one component.
std::string_view parentOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// The folders that the install makes and that may come whole from one folder of the unpacked package, by the index of
// their records: each record below such a folder is a plain folder, or a file that is moved from the same place below
// that unpacked folder, and no other record reads that folder, what it holds or a folder around it.
class WholeFolders {
public:
    WholeFolders(const DestFiles& copied, const std::vector<bool>& moved) : m_copied(copied) {
        for (size_t index = 0; index < copied.size(); ++index) {
            if (isPlainFolder(copied[index])) {
                m_folders.emplace(withoutSlash(copied[index].m_destination), index);
                m_candidates.try_emplace(index);
            }
        }
        for (size_t index = 0; index < copied.size(); ++index)
            addToFoldersAround(index, moved[index]);
        std::erase_if(m_candidates, [](const auto& entry) { return entry.second.isSpoilt || !entry.second.hasFile; });
        spoilReadElsewhere();
    }

    // The tree of the folder of this record, where it may go whole. It is asked for once: the records of a deep tree
    // are listed once for each folder around them, and go as soon as they are not needed.
    std::optional<CFilePlacement::Tree> takeTreeAt(size_t index) {
        const auto found = m_candidates.find(index);
        if (found == m_candidates.end())
            return std::nullopt;
        const auto destination = withoutSlash(m_copied[index].m_destination);
        CFilePlacement::Tree tree{std::string(found->second.source), std::string(destination), {}, {}, kTarnFileMode};
        // Nearly all below it are files: a folder of 50,000 would grow its list to room for 65,536 on the way.
        tree.files.reserve(found->second.below.size());
        for (const auto below : found->second.below) {
            const auto relative = withoutSlash(m_copied[below].m_destination).substr(destination.size() + 1);
            (isPlainFolder(m_copied[below]) ? tree.folders : tree.files).emplace_back(relative);
        }
        m_candidates.erase(found);
        return tree;
    }

    void noteMoved(size_t index) { m_moved.insert(index); }

    // Whether the record lies in a folder that went whole.
    bool isInMoved(size_t index) const {
        if (m_moved.empty())
            return false;
        for (auto folder = parentOf(withoutSlash(m_copied[index].m_destination)); !folder.empty();
             folder = parentOf(folder)) {
            if (const auto found = m_folders.find(folder); found != m_folders.end() && m_moved.contains(found->second))
                return true;
        }
        return false;
    }

private:
    struct Candidate {
        std::string_view source;
        bool hasFile = false;
        bool isSpoilt = false;
        std::vector<size_t> below{};  // the records below it, in order
    };

    static void spoil(Candidate& candidate) {
        candidate.isSpoilt = true;
        candidate.below = {};
    }

    void addToFoldersAround(size_t index, bool isMoved) {
        const auto& file = m_copied[index];
        const auto destination = withoutSlash(file.m_destination);
        for (auto folder = parentOf(destination); !folder.empty(); folder = parentOf(folder)) {
            const auto found = m_folders.find(folder);
            if (found == m_folders.end())
                continue;
            auto& candidate = m_candidates[found->second];
            if (candidate.isSpoilt)
                continue;
            candidate.below.push_back(index);
            if (isPlainFolder(file))
                continue;
            const auto relative = destination.substr(folder.size() + 1);
            const std::string_view unpacked = file.m_unpackedPath;
            if (!isMoved || unpacked.size() <= relative.size() || !unpacked.ends_with(relative) ||
                unpacked[unpacked.size() - relative.size() - 1] != '/') {
                spoil(candidate);
                continue;
            }
            const auto source = unpacked.substr(0, unpacked.size() - relative.size() - 1);
            if (candidate.hasFile && candidate.source != source)
                spoil(candidate);
            candidate.source = source;
            candidate.hasFile = true;
        }
    }

    // A record that reads from a candidate's unpacked folder for a place outside the candidate's destination, or that
    // reads a folder around it, needs what the move would take away.
    void spoilReadElsewhere() {
        std::unordered_map<std::string_view, std::vector<size_t>> bySource;
        for (const auto& [index, candidate] : m_candidates)
            bySource[candidate.source].push_back(index);
        std::unordered_set<std::string_view> read;
        for (const auto& file : m_copied) {
            const auto path = withoutSlash(file.m_unpackedPath);
            if (isPlainFolder(file) || path.empty())
                continue;
            read.insert(path);
            for (auto item = path; !item.empty(); item = parentOf(item)) {
                const auto found = bySource.find(item);
                if (found == bySource.end())
                    continue;
                for (const auto index : found->second) {
                    if (!platform::isWithin(file.m_destination, m_copied[index].m_destination))
                        spoil(m_candidates[index]);
                }
            }
        }
        for (auto& [index, candidate] : m_candidates) {
            for (auto item = parentOf(candidate.source); !item.empty(); item = parentOf(item)) {
                if (read.contains(item))
                    spoil(candidate);
            }
        }
        std::erase_if(m_candidates, [](const auto& entry) { return entry.second.isSpoilt; });
    }

    const DestFiles& m_copied;
    std::unordered_map<std::string_view, size_t> m_folders;  // the plain folders, by destination
    std::unordered_map<size_t, Candidate> m_candidates;
    std::unordered_set<size_t> m_moved;
};

// The file system of the unpacked package, from which files are moved.
std::optional<std::uint64_t> fileSystemOf(const std::string& unzippedFolder) {
    const auto room = platform::freeSpaceAt(unzippedFolder);
    return room ? std::optional(room->fileSystem) : std::nullopt;
}

// What the copy needs room for, from what the analysis found: the folders that are only made take none, one that is
// copied whole counts with all that it holds, and a file that is moved within its file system takes none.
KivoStatus checkRoomFor(const DestFiles& files, const std::vector<bool>& moved,
                        std::optional<std::uint64_t> unpackedOn) {
    std::vector<RoomNeed> needs;
    std::map<std::pair<std::string_view, bool>, size_t> indexOfFolder;
    for (size_t index = 0; index < files.size(); ++index) {
        const auto& file = files[index];
        if (file.m_isFolder) {
            if (!isPlainFolder(file))
                needs.push_back(roomForCopy(file.m_unpackedPath, file.m_destination));
            continue;
        }
        const auto [found, isNew] =
            indexOfFolder.try_emplace({folderOf(file.m_destination), moved[index]}, needs.size());
        auto need = roomForFile(file.m_destination, file.m_unpackedSize, file.m_isUnpackedFile);
        if (moved[index])
            need.movedFrom = unpackedOn;
        if (isNew)
            needs.push_back(std::move(need));
        else
            needs[found->second].bytes += need.bytes;
    }
    return CORVANE_KIVO::checkRoomFor(needs);
}

// The files of one source folder that go into one destination folder.
struct FolderFiles {
    std::string source;
    std::string destination;
    std::vector<platform::FileToCopy> files;
};

KivoStatus logAnalysisFailure(KivoStatus status) {
    return logFailure(status,
                      "COrdinaryExtension::copyTargetFilesForInstall: analyzeFileDestination() failed, status is %d!");
}

// Runs the work on one record, and turns an exception into a failed copy.
KivoStatus guardCopy(const char* logPrefix, const std::string& source, const std::string& destination, auto&& work) {
    try {
        return work();
    } catch (const Poco::Exception& exception) {
        addReturnData(kReturnSourcePath, source);
        addReturnData(kReturnDestinationPath, destination);
        return logAndReturn(kErrCopyFailed, "%s : %s", logPrefix, exception.displayText().c_str());
    }
}

// Gathers the files of one pair of folders that come one after the other, so that they are copied together.
class FolderBatch {
public:
    // Whether the file joins the batch; one of another pair of folders must wait until the batch is flushed.
    bool add(const CDestFileInfo& file, bool isMoved) {
        const auto source = folderOf(file.m_unpackedPath);
        const auto destination = folderOf(file.m_destination);
        if (!m_files.files.empty() && (source != m_files.source || destination != m_files.destination))
            return false;
        if (m_files.files.empty())
            m_files = {std::string(source), std::string(destination), {}};
        // The unpacked folder is the process's own, and the analysis has just looked at each file in it.
        m_files.files.push_back(
            {std::string(nameOf(file.m_destination)), kTarnFileMode, isMoved, file.m_unpackedMode == kTarnFileMode});
        return true;
    }

    KivoStatus flush(CFilePlacement& placement) {
        if (m_files.files.empty())
            return kSuccess;
        const auto status = place(placement, m_files.files);
        m_files.files.clear();
        return status;
    }

    // The same where a failure of one file may be passed over: then each file is placed by itself, and `passOver`
    // turns the failure of each into the status.
    KivoStatus flush(CFilePlacement& placement, const auto& passOver) {
        if (m_files.files.empty())
            return kSuccess;
        auto status = place(placement, m_files.files);
        if (status < 0 && passOver(status, m_files.destination) >= 0 && m_files.files.size() > 1) {
            status = kSuccess;
            for (const auto& file : m_files.files) {
                status = passOver(place(placement, {file}), m_files.destination + '/' + file.name);
                if (status < 0)
                    break;
            }
        } else if (status < 0) {
            status = passOver(status, m_files.destination);
        }
        m_files.files.clear();
        return status;
    }

private:
    KivoStatus place(CFilePlacement& placement, const std::vector<platform::FileToCopy>& files) const {
        return guardCopy("COrdinaryExtension::copyTargetFilesForInstall failed to PocoException", m_files.source,
                         m_files.destination,
                         [&] { return placement.placeFiles(m_files.source, m_files.destination, files); });
    }

    FolderFiles m_files;
};

KivoStatus reportTrusted(KivoStatus status) {
    return status < 0 ? logFailure(status, "Failed to register file as local trusted. Error code is %d") : kSuccess;
}

KivoStatus restoreFile(CFilePlacement& placement, const CDestFileInfo& file, const std::string& source) {
    if (CFileOperation::isDirectory(file.m_destination) == kSuccess) {
        logWarning("Directory \"%s\" exists when trying to copy file with the same name.", file.m_destination.c_str());
        addReturnData(kReturnSourcePath, file.m_destination);
        return kErrFolderInPlaceOfFile;
    }
    const auto status = placement.place(source, file.m_destination);
    if (status < 0 || !file.m_addToTrustFile)
        return status;
    return reportTrusted(CTrustFileEditor::registerFileToBeTrusted(file.m_destination, false, ""));
}

// What stands where the helper would place a copy, since the process may not write there, is one that the helper may
// replace, which it is not asked to judge: otherwise the item stays, with kErrOutsideHelperPlaces.
KivoStatus admitReplaced(const std::string& parent, const std::string& destination) {
    struct stat facts {};
    if (::lstat(destination.c_str(), &facts) != 0 || ::faccessat(AT_FDCWD, parent.c_str(), W_OK, AT_EACCESS) == 0)
        return kSuccess;
    return HelperPlaces::admit("copyTargetFilesForEnable", destination, HelperPlaces::Reach::Make);
}

KivoStatus restoreNestedPanel(CFilePlacement& placement, const std::string& package, const std::string& destination) {
    const auto [unpackStatus, folder] = CExtensionUnpackager::decompressExtPackage(package);
    if (unpackStatus < 0) {
        return logAndReturn(
            unpackStatus,
            "COrdinaryExtension::copyTargetFilesForEnable: decompressExtPackage() failed for \"%s\", status = %d!",
            package.c_str(), unpackStatus);
    }
    const auto status = placement.place(folder.path(), destination);
    if (status < 0) {
        logError("COrdinaryExtension::copyTargetFilesForEnable: place() failed to copy \"%s\" to \"%s\", "
                 "status = %d!",
                 folder.path().c_str(), destination.c_str(), status);
    }
    return status;
}

// A plug-in folder that goes whole, or whose content goes into a folder of its own, finds no folder of someone
// else's that holds something at its place, as the install judges it.
KivoStatus checkNoFolderStands(const CFilePlacement& placement, const std::vector<const CDestFileInfo*>& files) {
    for (const auto* file : files) {
        if (!file->m_isFolder || isPlainFolder(*file) ||
            (file->m_isShared && CFileOperation::exist(file->m_destination) == kSuccess))
            continue;
        if (const auto status = placement.checkFolderInPlace(file->m_destination); status < 0)
            return status;
    }
    return kSuccess;
}

// Copies what the folder holds into the folder that stands at the destination, and keeps what else that one holds,
// folder by folder, the files of each together. Without a folder there the copy takes its place.
KivoStatus mergeFolder(CFilePlacement& placement, const std::string& sourceFolder, const std::string& destination) {
    if (CFileOperation::isDirectory(destination) != kSuccess)
        return placement.place(sourceFolder, destination);
    const auto source = std::string(withoutSlash(sourceFolder));
    const auto below = [](const std::string& folder, const std::string& name) {
        return name.empty() ? folder : std::string(folder).append(1, '/').append(name);
    };
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const auto relative = std::move(pending.back());
        pending.pop_back();
        const auto from = below(source, relative);
        const auto into = below(destination, relative);
        std::vector<platform::FileToCopy> files;
        std::error_code error;
        for (fs::directory_iterator entry(from, error), end; !error && entry != end; entry.increment(error)) {
            const auto name = entry->path().filename().string();
            const auto facts = entry->symlink_status(error);
            if (fs::is_directory(facts)) {
                if (const auto status = placement.makeFolder(below(into, name)); status < 0)
                    return status;
                pending.push_back(relative.empty() ? name : below(relative, name));
                continue;
            }
            files.push_back({name, static_cast<mode_t>(facts.permissions() & fs::perms::all)});
        }
        if (error) {
            addReturnData(kReturnSourcePath, from);
            return logAndReturn(kErrCopyFailed,
                                "COrdinaryExtension::copyTargetFilesForEnable: \"%s\" cannot be "
                                "listed, error %d!",
                                from.c_str(), error.value());
        }
        if (const auto status = files.empty() ? kSuccess : placement.placeFiles(from, into, files); status < 0)
            return status;
    }
    return kSuccess;
}

}  // namespace

KivoStatus COrdinaryExtension::readInstalledFiles() {
    return m_extId < 0 ? kSuccess : database().getInstalledFiles(m_extId, m_installedFiles);
}

CFileCopyAnalyzer COrdinaryExtension::makeAnalyzer(const std::string& unzippedFolder) const {
    return {m_pavoInfo,      catalogue().m_pVirtualProduct, m_supportedProducts,
            unzippedFolder,  m_forAllFlag.isForAll,         m_user.m_homeFolder,
            m_installedFiles};
}

KivoStatus COrdinaryExtension::checkBeforeUpdate(const std::string& unzippedFolder) {
    if (const auto status = readInstalledFiles(); status < 0)
        return status;
    auto destType = KivoExtensionDestType::Undecided;
    DestFiles files;
    // It owns the unpacked nested packages, whose room is counted from them.
    auto analyzer = makeAnalyzer(unzippedFolder);
    if (const auto status = analyzer.analyzeBeforeUpdate(destType, &files); status < 0)
        return logAnalysisFailure(status);
    if (const auto status = checkDependencyRule(destType); status < 0)
        return status;
    // Before anything of the earlier version is taken out, which a kill could otherwise leave out.
    if (m_isPreInstalled)
        return kSuccess;
    const auto copied = m_isEnabled ? files : filesOfDisabled(files);
    return checkRoomFor(copied, movedFiles(copied, movesFiles()), fileSystemOf(unzippedFolder));
}

KivoStatus COrdinaryExtension::copyTargetFilesForInstall(const std::string& unzippedFolder, const Progress&,
                                                         CopyFlags flags, DestFiles& files) {
    if (const auto status = flags.isUpdate ? kSuccess : readInstalledFiles(); status < 0)
        return status;
    // It owns the unpacked nested packages, so it lives until they are copied.
    auto analyzer = makeAnalyzer(unzippedFolder);
    if (const auto status = analyzer.analyzeFileDestination(flags, m_destType, files);
        status < 0 && !(m_isPreInstalled && status == kErrCreateFolderFailed))
        return logAnalysisFailure(status);
    m_placement.guardMachineFolders(analyzer.machineTokenFolders(), recordedFolders());

    const bool isInPlace = flags.isPreInstalled || flags.isMigration;
    if (const auto status = isInPlace ? kSuccess : noteFoldersToMake(files); status < 0)
        return status;
    if (isInPlace || flags.staysDisabled)
        logTrace("COrdinaryExtension::copyTargetFilesForInstall: no need to copy file for extension %s...", name());
    else if (const auto status = checkDependencyRule(m_destType); status < 0)
        return status;
    return isInPlace ? kSuccess : installFiles(files, flags, unzippedFolder);
}

KivoStatus COrdinaryExtension::checkDependencyRule(KivoExtensionDestType destType) const {
    for (const auto& handle : m_requiredExtensions) {
        auto required = KivoExtensionDestType::Undecided;
        if (database().getExtensionDestType(handle, required) >= 0 && !mayRequire(destType, required)) {
            return logAndReturn(kErrDependencyRuleBroken,
                                "Dependency is invalid. Per-machine extension can only depend on per-machine "
                                "extensions.                        Mixed extension can't depend on per-user "
                                "extensions.");
        }
    }
    return kSuccess;
}

KivoStatus COrdinaryExtension::installFiles(const DestFiles& files, CopyFlags flags,
                                            const std::string& unzippedFolder) {
    const auto needed = flags.staysDisabled ? filesOfDisabled(files) : DestFiles{};
    const auto& copied = flags.staysDisabled ? needed : files;
    const auto moved = movedFiles(copied, movesFiles());
    // An update has checked the room already.
    if (const auto status = flags.isUpdate ? kSuccess : checkRoomFor(copied, moved, fileSystemOf(unzippedFolder));
        status < 0)
        return status;

    const bool isForAll = m_forAllFlag.isForAll;
    const auto makerFolder = isForAll ? makerFolderOf(m_user) : "";
    const auto install = [&](const CDestFileInfo& file) {
        const bool needsUsersFolders = isForAll && platform::isWithin(file.m_destination, makerFolder);
        if (const auto status = needsUsersFolders ? createFoldersFor(m_user, file) : kSuccess; status < 0)
            return status;
        if (const auto status = copyForInstall(file); status < 0)
            return status;
        return isForAll ? giveTo(m_user, file.m_destination) : kSuccess;
    };

    const auto installOne = [&](const CDestFileInfo& file) {
        return guardCopy("COrdinaryExtension::copyTargetFilesForInstall failed to PocoException", file.m_unpackedPath,
                         file.m_destination, [&] { return install(file); });
    };
    // A file given to another user is made with its owner one by one, and the panel may miss some of its files.
    if (isForAll || isMarketplacePanel()) {
        for (const auto& file : copied) {
            if (const auto status = installOne(file); status < 0)
                return status;
        }
        return kSuccess;
    }

    // The package's order holds, since a later entry may copy a whole folder that an earlier file went into, or the
    // reverse. Whatever is copied by its path finds the folders before it in place.
    WholeFolders wholeFolders(copied, moved);
    FolderBatch batch;
    for (size_t index = 0; index < copied.size(); ++index) {
        const auto& file = copied[index];
        if (wholeFolders.isInMoved(index))
            continue;
        if (auto tree = wholeFolders.takeTreeAt(index)) {
            if (const auto status = batch.flush(m_placement); status < 0)
                return status;
            const auto placed = m_placement.moveTree(std::move(*tree));
            if (placed && *placed < 0)
                return *placed;
            if (placed) {
                wholeFolders.noteMoved(index);
                continue;
            }
        }
        if (isCopiedWithItsFolder(file) && batch.add(file, moved[index]))
            continue;
        if (const auto status = batch.flush(m_placement); status < 0)
            return status;
        if (isCopiedWithItsFolder(file)) {
            batch.add(file, moved[index]);
            continue;
        }
        if (isPlainFolder(file)) {
            if (const auto status = m_placement.makeFolder(file.m_destination); status < 0)
                return status;
            continue;
        }
        if (const auto status = m_placement.finishFolders(); status < 0)
            return status;
        if (const auto status = installOne(file); status < 0)
            return status;
    }
    if (const auto status = batch.flush(m_placement); status < 0)
        return status;
    return m_placement.finishFolders();
}

// Files go by their path, and are copied, where another account gets them or a failed copy may be passed over.
bool COrdinaryExtension::movesFiles() const {
    return m_placement.isOpen() && !m_forAllFlag.isForAll && !isMarketplacePanel();
}

KivoStatus COrdinaryExtension::copyForInstall(const CDestFileInfo& file) {
    if (isPlainFolder(file))
        return m_placement.makeDirectory(file.m_destination);

    const auto status = m_placement.place(file.m_unpackedPath, file.m_destination);
    if (file.m_isFolder)
        return status;
    if (status == kErrCopyFailed && isMarketplacePanel()) {
        logWarning("COrdinaryExtension::copyTargetFilesForInstall: Failed to copy file from %s to %s!",
                   file.m_unpackedPath.c_str(), file.m_destination.c_str());
    } else if (status < 0) {
        return status;
    }
    return file.m_addToTrustFile
               ? reportTrusted(trustForInstall(file.m_destination, m_forAllFlag.isForAll, m_user.m_homeFolder))
               : kSuccess;
}

std::string COrdinaryExtension::makerFolderOf(const CKivoUser& user) {
    std::string home;
    std::string dataFolder;
    const auto homeStatus = context().getSharedTokenValue("$userhomefolder", home);
    if (context().getSharedTokenValue("$userdatafolder", dataFolder) < 0 || homeStatus < 0)
        logError("COrdinaryExtension::copyTargetFilesForInstall Failed to get user directory");
    if (!user.m_homeFolder.empty())
        CUtility::stringReplace(dataFolder, home, user.m_homeFolder);
    return dataFolder + "/Corvane";
}

KivoStatus COrdinaryExtension::createFoldersFor(const CKivoUser& user, const CDestFileInfo& file) {
    const auto folder =
        file.m_isFolder ? file.m_destination : utils::CFileUtils::getParentDirectoryPath(file.m_destination).value;
    logError("COrdinaryExtension::copyTargetFilesForInstall Doing for Tarn filetype %s\n", file.m_unpackedPath.c_str());
    const auto status = utils::CFileUtils::createDirectoriesWithOwnershipWrapper(folder, &user, false);
    if (status < 0)
        logFailure(status, "COrdinaryExtension::copyTargetFilesForInstall Failed to create Corvane folder status %d\n");
    return status;
}

KivoStatus COrdinaryExtension::giveTo(const CKivoUser& user, const std::string& path) {
    if (!user.m_homeFolder.empty() && !platform::isWithin(path, user.m_homeFolder))
        return kSuccess;
    const auto status = utils::CFileUtils::changeOwnershipRecursive(&user, path).status;
    if (status < 0) {
        logError("Failed to change ownership of installed files while installing extension for user %s Error code "
                 "is %d",
                 user.m_userName.c_str(), status);
    }
    return status;
}

// Before any is made, so that a repeat of an install that a kill ends finds them its own.
KivoStatus COrdinaryExtension::noteFoldersToMake(const DestFiles& files) const {
    std::vector<std::string> missing;
    for (const auto& file : files) {
        struct stat facts {};
        if (isPlainFolder(file) && ::lstat(file.m_destination.c_str(), &facts) != 0 && errno == ENOENT)
            missing.emplace_back(withoutSlash(file.m_destination));
    }
    return InstallNote(m_pavoInfo.m_name).addFolders(missing);
}

std::set<std::string> COrdinaryExtension::recordedFolders() const {
    std::set<std::string> folders;
    for (const auto& file : m_installedFiles) {
        if (file.m_isFolder)
            folders.emplace(withoutSlash(file.m_destination));
    }
    return folders;
}

KivoStatus COrdinaryExtension::copyTargetFilesForEnable(const std::string& unzippedFolder, const Progress& progress) {
    if (const auto status = readInstalledFiles(); status < 0)
        return status;
    const CInstallPlaces places(m_supportedProducts, homesServed(), m_destType);
    std::vector<const CDestFileInfo*> restored;
    for (const auto& file : m_installedFiles) {
        if (!outlastsDisable(file) &&
            !places.leavesAlone("copyTargetFilesForEnable", file, m_hasSkippedPaths, CInstallPlaces::Act::Restore))
            restored.push_back(&file);
    }
    auto recorded = recordedFolders();
    CMachineFolders machineFolders([&](const std::string& path) { return recorded.contains(path); });
    if (const auto status = checkMachineFolders(places, restored, machineFolders); status < 0)
        return status;

    return inPlacement([&] {
        m_placement.guardMachineFolders(machineFolders.tokenOwners(), std::move(recorded));
        const auto status = checkNoFolderStands(m_placement, restored);
        return status < 0 ? status : restoreAll(unzippedFolder, restored, progress);
    });
}

// Files that keep their names go with the others of their folder, through the held folders, as on an install; the
// rest, and what goes into another account's home, go one by one once the folders before them are in place.
KivoStatus COrdinaryExtension::restoreAll(const std::string& unzippedFolder,
                                          const std::vector<const CDestFileInfo*>& restored, const Progress& progress) {
    CSpellings spellings;
    const auto accounts =
        context().m_isRunningAsRoot ? utils::CFileUtils::fetchAllMachineUsersInfo().value : std::vector<CKivoUser>{};
    std::optional<HelperPlaces::OwnRights> ownRights;
    if (auto placed = helperPlacedPaths())
        ownRights.emplace(std::move(*placed));
    // Only the user's own records name the path, and the helper is not asked for it: it stays as it is.
    const auto passOver = [&](KivoStatus status, const std::string& path) {
        if (status != kErrOutsideHelperPlaces || !ownRights)
            return status;
        logWarning("COrdinaryExtension::copyTargetFilesForEnable: stored path %s is left alone, the helper may not "
                   "act on it!",
                   path.c_str());
        m_hasSkippedPaths = true;
        return kSuccess;
    };
    FolderBatch batch;
    const auto flush = [&] {
        return batch.flush(m_placement,
                           [&](KivoStatus status, const std::string& path) { return passOver(status, path); });
    };
    for (size_t index = 0; index < restored.size(); ++index) {
        const auto& file = *restored[index];
        if (file.m_isShared && CFileOperation::exist(file.m_destination) == kSuccess)
            continue;
        auto placed = file;
        placed.m_unpackedPath = spellings.of(unzippedFolder + '/' + file.m_source);
        const auto* owner = utils::CFileUtils::homeOwnerOf(file.m_destination, accounts);
        const bool isBatched = !owner && isCopiedWithItsFolder(placed) && !CUtility::hasDotDotComponent(file.m_source);
        if (isBatched && batch.add(placed, false))
            continue;
        if (const auto status = flush(); status < 0)
            return status;
        // What is back so far, for the host's bar: nothing is at the start.
        if (index > 0)
            progress.reportShare(static_cast<double>(index) / static_cast<double>(restored.size()));
        if (isBatched) {
            batch.add(placed, false);
            continue;
        }
        if (isPlainFolder(file) && !owner) {
            if (const auto status = m_placement.makeFolder(file.m_destination); status < 0)
                return status;
            continue;
        }
        if (const auto status = m_placement.finishFolders(); status < 0)
            return status;
        const auto& source = placed.m_unpackedPath;
        const auto status = guardCopy("COrdinaryExtension::copyTargetFilesForEnable failed to Poco::Exception", source,
                                      file.m_destination,
                                      [&] { return owner ? restoreFor(*owner, file, source) : restore(file, source); });
        if (const auto passed = passOver(status, file.m_destination); passed < 0)
            return passed;
    }
    return flush();
}

// Root puts back in another account's home what the install made there for that account, and as hers.
KivoStatus COrdinaryExtension::restoreFor(const CKivoUser& owner, const CDestFileInfo& file,
                                          const std::string& source) {
    if (platform::isWithin(file.m_destination, makerFolderOf(owner))) {
        if (const auto status = createFoldersFor(owner, file); status < 0)
            return status;
    }
    if (const auto status = restore(file, source); status < 0)
        return status;
    return giveTo(owner, file.m_destination);
}

// What an enable puts back goes only where an install would place it now, before anything is put back: the folders
// that the disable took may have been made again by another account. The folders of the tokens that were reached are
// held to the same rule while the files are put back.
KivoStatus COrdinaryExtension::checkMachineFolders(const CInstallPlaces& places,
                                                   const std::vector<const CDestFileInfo*>& files,
                                                   CMachineFolders& folders) const {
    if (m_destType != KivoExtensionDestType::Machine && m_destType != KivoExtensionDestType::Mixed)
        return kSuccess;
    for (const auto* file : files) {
        const auto& destination = file->m_destination;
        if (HelperPlaces::isInAHome(destination))
            continue;
        if (const auto status = folders.check(places.tokenFolderOf(destination), *file); status < 0)
            return status;
    }
    return kSuccess;
}

KivoStatus COrdinaryExtension::restore(const CDestFileInfo& file, const std::string& source) {
    if (isPlainFolder(file))
        return m_placement.makeDirectory(file.m_destination);

    if (CUtility::hasDotDotComponent(file.m_source)) {
        addReturnData(kReturnSourcePath, source);
        return logAndReturn(kErrInvalidPath,
                            "COrdinaryExtension::copyTargetFilesForEnable: source \"%s\" is outside the package!",
                            file.m_source.c_str());
    }
    const auto destination = std::string(withoutSlash(file.m_destination));
    const auto [parentStatus, parent] = utils::CFileUtils::getParentDirectoryPath(destination);
    if (parentStatus < 0)
        return parentStatus;
    if (const auto status = m_placement.makeDirectory(parent); status < 0)
        return status;
    if (const auto status = admitReplaced(parent, destination); status < 0)
        return status;
    if (!file.m_isFolder)
        return restoreFile(m_placement, file, source);
    if (file.m_fileType == KivoContentFileType::Fxrs)
        return restoreNestedPanel(m_placement, source, destination);
    // Such a folder only received the content of a plug-in folder, and others may have used it since the disable.
    if (file.m_destination.ends_with('/'))
        return mergeFolder(m_placement, source, destination);
    return m_placement.place(source, destination);
}

}  // namespace CORVANE_KIVO

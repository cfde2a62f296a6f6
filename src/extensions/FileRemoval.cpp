// The three walks that take an extension's files away: for an update, a disable and a removal.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <unordered_set>
#include <utility>

#include "database/KivoDBWrapper.h"
#include "extensions/ExtensionBase.h"
#include "extensions/packages/InstallPlaces.h"
#include "files/FileOperation.h"
#include "files/MachinePlaces.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/User.h"
#include "foundation/text/Versions.h"
#include "hostconfig/TrustFileEditor.h"
#include "platform/Accounts.h"
#include "platform/PathWalk.h"
#include "platform/Root.h"
#include "privileged/HelperPlaces.h"

namespace CORVANE_KIVO {
namespace {

// One walk over the stored files, each folder after what it holds. Its log lines bear the caller's name.
class FileWalk {
public:
    // `homes` are those of the users whom the extension serves, who need not be the process's.
    // With `helperPlaced` the records come from the user's own database, and the helper may be asked only for those.
    FileWalk(const char* caller, const Products& products, const std::vector<std::string>& homes,
             KivoExtensionDestType destType, std::optional<std::set<std::string>> helperPlaced,
             CFilePlacement* placement = nullptr)
        : m_caller(caller), m_places(products, homes, destType), m_homes(homes), m_placement(placement) {
        if (helperPlaced)
            m_ownRights.emplace(std::move(*helperPlaced));
    }

    KivoStatus load(int extId) {
        if (const auto status = database().getInstalledFiles(extId, true, m_files); status < 0)
            return logAndReturn(status, "CExtensionBase::%s: getInstalledFiles( extId %d ) failed, status = %d!",
                                m_caller, extId, status);
        if (const auto status = database().getSharedFiles(extId, m_shared); status < 0)
            return logAndReturn(status, "CExtensionBase::%s: getSharedFiles( extId %d ) failed, status = %d!", m_caller,
                                extId, status);
        return kSuccess;
    }

    // Stops at the first failure. The files fill the last four fifths of the progress.
    KivoStatus forEach(const Progress& progress, const auto& visit) const {
        constexpr double kStart = 0.2;
        progress.reportShare(kStart);
        for (size_t done = 0; const auto& file : m_files) {
            if (const auto status = visit(file); status < 0)
                return status;
            progress.reportShare(kStart +
                                 (1 - kStart) * static_cast<double>(++done) / static_cast<double>(m_files.size()));
        }
        return kSuccess;
    }

    bool isMappedByOthers(const CDestFileInfo& file) const { return m_shared.mapped.contains(file.m_fileId); }

    void leaveAlone(const std::vector<std::string>& homes) { m_homesLeftAlone = homes; }

    bool isLeftAlone(const CDestFileInfo& file) const {
        return leave(
            file,
            std::ranges::any_of(m_homesLeftAlone,
                                [&](const std::string& home) { return platform::isWithin(file.m_destination, home); }),
            "lies in a home that is left alone, ignore it...");
    }

    bool isEnabledElsewhere(const CDestFileInfo& file) const { return m_shared.enabled.contains(file.m_fileId); }

    bool isUsedByOthers(const CDestFileInfo& file) const {
        return leave(file, isEnabledElsewhere(file), "is still referred by other extensions, ignore this file...");
    }

    bool isSystemFile(const CDestFileInfo& file) const {
        return leave(file, file.m_isSysFile, "is a system file, ignore it...");
    }

    bool leave(const CDestFileInfo& file, bool applies, const char* reason) const {
        if (applies)
            logTrace("CExtensionBase::%s: file %s %s", m_caller, file.m_destination.c_str(), reason);
        return applies;
    }

    // A Hylo plug-in's stored path is only a name, which must not be sought in the working folder.
    Result<bool> isPresent(const CDestFileInfo& file) const {
        const auto status =
            file.m_destination.starts_with('/') ? CFileOperation::exist(file.m_destination) : kErrPathNotFound;
        if (status < 0 && status != kErrPathNotFound)
            return {logAndReturn(status, "CExtensionBase::%s: CFileOperation::exist() failed for file %s, status = %d!",
                                 m_caller, file.m_destination.c_str(), status)};
        return {kSuccess, status >= 0};
    }

    // Whether there is an item to take away where the extension may have put it. The place is judged first, since
    // the walk finds nothing below a link that a user has planted.
    Result<bool> isPresentInPlace(const CDestFileInfo& file, bool& hasSkipped) const {
        if (file.m_destination.starts_with('/') && isOutOfPlace(file, hasSkipped))
            return {kSuccess, false};
        if (m_placement && file.m_destination.starts_with('/'))
            m_placement->clearLeftOnWay(file.m_destination);
        const auto present = isPresent(file);
        if (!present.value || isOwnItem(file))
            return present;
        // What another account put where the extension's item was, as in a folder that every account may write, is
        // hers and stays.
        addReturnData(kReturnSourcePath, file.m_destination);
        logWarning("CExtensionBase::%s: stored path %s is another account's now, and is left alone!", m_caller,
                   file.m_destination.c_str());
        hasSkipped = true;
        return {kSuccess, false};
    }

    // Judged on the item itself, not on what a path that ends in a slash leads to, through the folder that holds it.
    bool isOwnItem(const CDestFileInfo& file) const {
        auto path = std::filesystem::path(file.m_destination).lexically_normal();
        if (!path.has_filename())
            path = path.parent_path();
        const auto place = platform::Place::reach(path);
        const auto item = place ? platform::factsOf(*place) : std::nullopt;
        struct stat folder {};
        return !item || ::fstat(place->folder(), &folder) != 0 || judgedFor(file).rule(*item, folder);
    }

    // What the walk may take away of a stored path: root's and the calling account's items, and, in a home that the
    // call serves, those of the account whose folder holds them, where no other account may add to it.
    platform::Judged judgedFor(const CDestFileInfo& file) const {
        return {std::nullopt, MachinePlaces::ownItemRule(!homeOf(file).empty())};
    }

    // Whether the walk goes on to take the item away: not for a path out of place, nor for a Hylo plug-in's name. A
    // folder that the extension does not own whole goes only while empty, and is looked at first; for any other item
    // the door tells whether it is there.
    Result<bool> isToTakeAway(const CDestFileInfo& file, bool ownsFolder, bool& hasSkipped) const {
        if (file.m_isFolder && !ownsFolder)
            return isPresentInPlace(file, hasSkipped);
        return {kSuccess, file.m_destination.starts_with('/') && !isOutOfPlace(file, hasSkipped)};
    }

    bool isOutOfPlace(const CDestFileInfo& file, bool& hasSkipped,
                      CInstallPlaces::Act act = CInstallPlaces::Act::Remove) const {
        return m_places.leavesAlone(m_caller, file, hasSkipped, act);
    }

    // A folder that the extension only needed, and does not own whole, stays while anything is in it.
    Result<bool> mayDelete(const CDestFileInfo& file, bool ownsFolder) const {
        if (!file.m_isFolder || ownsFolder)
            return {kSuccess, true};
        bool isEmpty = false;
        if (const auto status = m_placement ? m_placement->directoryIsEmpty(file.m_destination, isEmpty)
                                            : CFileOperation::directoryIsEmpty(file.m_destination, isEmpty);
            status < 0)
            return {logAndReturn(status, "CExtensionBase::%s: directoryIsEmpty() failed for %s, status is %d!",
                                 m_caller, file.m_destination.c_str(), status)};
        return {kSuccess, isEmpty};
    }

    // Takes the item away through the one door, judged as the extension's: true once it went, or once a folder that
    // the extension only needed was found to stay for what is in it. A missing item is gone already, and what is not
    // the extension's stays, told in the return data.
    Result<bool> remove(const CDestFileInfo& file, bool ownsFolder, bool& hasSkipped) const {
        if (const auto deletable = mayDelete(file, ownsFolder); !deletable.value)
            return {deletable.status, !deletable.failed()};
        const auto taken = CFileOperation::takeAway(file.m_destination, judgedFor(file));
        if (taken == kErrPathNotFound)
            return {kSuccess, false};
        const auto status = leftAloneIfRefused(file, taken, hasSkipped);
        return status < 0 ? Result<bool>{failOn(file, "CFileOperation::takeAway", status)}
                          : Result<bool>{kSuccess, taken == kSuccess};
    }

    const char* caller() const { return m_caller; }

    // The served home that the file lies in; empty for none.
    std::string homeOf(const CDestFileInfo& file) const {
        std::string found;
        for (const auto& home : m_homes) {
            if (!home.empty() && home.size() > found.size() && platform::isWithin(file.m_destination, home))
                found = home;
        }
        return found;
    }

    // A file in a served home is on that user's list, any other on the list of the acting user or of all.
    KivoStatus distrustWhereListed(const CDestFileInfo& file, const std::string& ownHome) const {
        const auto home = homeOf(file);
        return distrust(file, !home.empty(), home.empty() ? ownHome : home);
    }

    // What is not the extension's stays where it lies. The helper is not asked for a path that only the user's own
    // records name: the item stays, as one out of place.
    KivoStatus leftAloneIfRefused(const CDestFileInfo& file, KivoStatus status, bool& hasSkipped) const {
        if (status == kErrStoredPathsSkipped) {
            logWarning("CExtensionBase::%s: what stands at or in stored path %s is not the extension's, and stays!",
                       m_caller, file.m_destination.c_str());
            hasSkipped = true;
            return kSuccess;
        }
        if (status != kErrOutsideHelperPlaces || !m_ownRights)
            return status;
        logWarning("CExtensionBase::%s: stored path %s is left alone, the helper may not act on it!", m_caller,
                   file.m_destination.c_str());
        hasSkipped = true;
        return kSuccess;
    }

    KivoStatus distrust(const CDestFileInfo& file, bool forOtherUser, const std::string& otherHome) const {
        const auto status = file.m_addToTrustFile
                                ? CTrustFileEditor::removeFileFromTrusted(file.m_destination, forOtherUser, otherHome)
                                : kSuccess;
        return status < 0 ? failOn(file, "CTrustFileEditor::removeFileFromTrusted", status) : kSuccess;
    }

    DestFiles recordsOf(const std::vector<int>& fileIds) const {
        DestFiles records;
        for (const auto& file : m_files) {
            if (std::ranges::find(fileIds, file.m_fileId) != fileIds.end())
                records.push_back(file);
        }
        return records;
    }

    // The folders of a walk that holds them are not looked at again for each file: before anything of the walk is
    // recorded, each must still lie where it was reached.
    KivoStatus confirmFolders(const platform::HeldFolders& folders) const {
        const auto moved = folders.misplaced();
        if (moved.empty())
            return kSuccess;
        addReturnData(kReturnSourcePath, moved);
        return logAndReturn(
            kErrDeleteFailed,
            "CExtensionBase::%s: folder %s left its place while its files were taken away, status = %d!", m_caller,
            moved.c_str(), kErrDeleteFailed);
    }

    KivoStatus removePathRows(const std::vector<int>& fileIds) const {
        const auto status = fileIds.empty() ? kSuccess : database().removeFilePaths(fileIds);
        return status < 0 ? logAndReturn(status, "CExtensionBase::%s: removeFilePath( fileId %d ) failed, status = %d!",
                                         m_caller, fileIds.front(), status)
                          : kSuccess;
    }

private:
    KivoStatus failOn(const CDestFileInfo& file, const char* step, KivoStatus status) const {
        return logAndReturn(status, "CExtensionBase::%s: %s() failed for file %s, status is %d!", m_caller, step,
                            file.m_destination.c_str(), status);
    }

    const char* m_caller;
    CInstallPlaces m_places;
    std::vector<std::string> m_homes;
    CFilePlacement* m_placement;  // what an update has set aside counts as gone, and what an ended one left comes back
    std::vector<std::string> m_homesLeftAlone;
    DestFiles m_files;
    SharedFiles m_shared;
    std::optional<HelperPlaces::OwnRights> m_ownRights;
};

// The files of a removal or a disable whose items go in one step wait here, so that their steps run on a few threads. A
// file is judged by the place rule where the walk meets it, and nothing else of the walk is touched before the files
// that wait are gone: the walk calls removeWaiting before any other item and at its end. What each file leaves in the
// return data and the log follows the walk's order.
class OneStepRemovals {
public:
    // `afterRemoval` follows the removal of each item that was there, and comes for one that was gone already, as an
    // earlier removal that failed or was killed may have taken it away before its own.
    OneStepRemovals(const FileWalk& walk, std::function<KivoStatus(const CDestFileInfo&)> afterRemoval)
        : m_walk(walk), m_afterRemoval(std::move(afterRemoval)) {}

    // A file's item, at a path of its own; any other goes the walk's own way.
    static bool takes(const CDestFileInfo& file) { return !file.m_isFolder && file.m_destination.starts_with('/'); }

    KivoStatus add(const CDestFileInfo& file, bool& hasSkipped) {
        if (m_walk.isOutOfPlace(file, hasSkipped, CInstallPlaces::Act::RemoveFile)) {
            const char* told = getReturnData(kReturnSourcePath);
            const std::string refused = told ? told : "";
            const auto status = removeWaiting(hasSkipped);
            if (status >= 0 && told)
                addReturnData(kReturnSourcePath, refused);
            return status;
        }
        // A path that a record before names as well goes after that one's, which finds the item.
        if (!m_paths.insert(file.m_destination).second) {
            if (const auto status = removeWaiting(hasSkipped); status < 0)
                return status;
            m_paths.insert(file.m_destination);
        }
        m_waiting.push_back(&file);
        return m_deletions.add(file.m_destination, m_walk.judgedFor(file)) ? removeWaiting(hasSkipped) : kSuccess;
    }

    // Stops at the first failure, as the walk does; the steps of the files after it have been taken all the same.
    KivoStatus removeWaiting(bool& hasSkipped) {
        const auto waiting = std::exchange(m_waiting, {});
        m_paths.clear();
        const auto steps = m_deletions.deleteAll();
        for (size_t index = 0; index < waiting.size(); ++index) {
            const auto& file = *waiting[index];
            const auto removed =
                steps[index] ? told(file, *steps[index], hasSkipped) : m_walk.remove(file, false, hasSkipped);
            if (removed.failed())
                return removed.status;
            const bool isGone = removed.value || steps[index] == kErrPathNotFound;
            if (const auto status = isGone ? m_afterRemoval(file) : kSuccess; status < 0)
                return status;
        }
        return kSuccess;
    }

private:
    // The same as the walk's own removal would have told: a missing file as from exist, a folder as out of place.
    Result<bool> told(const CDestFileInfo& file, KivoStatus step, bool& hasSkipped) const {
        if (step != kSuccess)
            addReturnData(kReturnSourcePath, file.m_destination);
        if (step == kErrNotAFile)
            CInstallPlaces::leaveFolderAlone(m_walk.caller(), file, hasSkipped);
        if (step == kErrStoredPathsSkipped)
            m_walk.leftAloneIfRefused(file, step, hasSkipped);
        return {kSuccess, step == kSuccess};
    }

    const FileWalk& m_walk;
    std::function<KivoStatus(const CDestFileInfo&)> m_afterRemoval;
    std::vector<const CDestFileInfo*> m_waiting;
    std::unordered_set<std::string> m_paths;
    CFileOperation::OneStepDeletions m_deletions;
};

}  // namespace

// An extension for all users has files in the home of each. So may one of the machine's records when root acts on it,
// since only root writes those.
std::vector<std::string> CExtensionBase::homesServed() const {
    const bool isRootsRecord = context().m_isRunningAsRoot && m_isSystem;
    if (!m_forAllFlag.isForAll && !m_forAllFlag.isForOtherUser && !isRootsRecord)
        return {m_user.m_homeFolder};
    std::vector<std::string> homes{m_user.m_homeFolder};
    const auto add = [&](const std::vector<CKivoUser>& accounts) {
        for (const auto& user : accounts)
            homes.push_back(user.m_homeFolder);
    };
    add(context().m_machineUsersInfo);
    if (!m_forAllFlag.isForAll && !m_forAllFlag.isForOtherUser)
        add(utils::CFileUtils::fetchAllMachineUsersInfo().value);
    return homes;
}

// A pass of an install for all users retires the earlier version in its own home only: each other home has a pass of
// its own, and what lies in none goes with the first pass that is recorded. Otherwise a later pass would take away
// what an earlier one placed.
bool CExtensionBase::isLeftToAnotherPass(const CDestFileInfo& file, const std::vector<std::string>& homes) const {
    if (!m_forAllFlag.isForAll || platform::isWithin(file.m_destination, m_user.m_homeFolder))
        return false;
    return liesInAnotherHome(file, homes) || m_forAllFlag.hasRetiredUnhomed;
}

bool CExtensionBase::liesInAnotherHome(const CDestFileInfo& file, const std::vector<std::string>& homes) const {
    return !platform::isWithin(file.m_destination, m_user.m_homeFolder) &&
           std::ranges::any_of(homes, [&](const std::string& home) {
               return !home.empty() && platform::isWithin(file.m_destination, home);
           });
}

// The marketplace's first version cannot have its files taken away while it runs the update.
bool CExtensionBase::isOldMarketplacePanel() const {
    if (m_pavoInfo.m_name != kMarketplacePanel)
        return false;
    logDebug("CExtensionBase::removeOldFiles: it is corvane pradel panel.");
    CStructDBExtBasicInfo installed;
    if (std::vector<int> productIds; database().getExtBasicInfoById(m_extId, installed, productIds) < 0) {
        logError("CExtensionBase::removeOldFiles: Failed to get extension basic info for %s, extId %d!", name(),
                 m_extId);
        return false;
    }
    return CUtility::compareVersion(installed.ExtVersion, "1.0.0") <= 0;
}

bool CExtensionBase::wasEnabledBefore() const {
    const auto found = database().getExtState(m_extId);
    return !found.failed() && found.value == ExtensionState::Enabled;
}

KivoStatus CExtensionBase::removeOldFiles() {
    if (m_extId < 0) {
        logWarning("CExtensionBase::removeOldFiles: removeOldFiles() is not necessary for new extension!");
        return kSuccess;
    }
    if (isOldMarketplacePanel()) {
        logDebug("CExtensionBase::removeOldFiles: old version <= 1.0.0, do not remove old files...");
        return kSuccess;
    }

    logTrace("CExtensionBase::removeOldFiles: removing old files for extension %s, extId %d...", name(), m_extId);
    if (const auto status = removeOldFilesAndRows(); status < 0)
        return status;
    // A revert that fails stops part-way, so a failed update gives back what it took before it stopped.
    m_hostEdits.hasTakenOut = true;
    if (const auto status = postProcessForUninstall(); status < 0)
        return logAndReturn(status,
                            "CExtensionBase::removeOldFiles: postProcessForUninstall() for %s failed, status = %d!",
                            name(), status);
    if (const auto status = preProcessForUpdatePart2(); status < 0)
        return logFailure(status, "CExtensionBase::removeOldFiles: preProcessForUpdatePart2(), status = %d!");
    logDebug("CExtensionBase::removeOldFiles: done.");
    return kSuccess;
}

KivoStatus CExtensionBase::removeOldFilesAndRows() {
    const auto homes = homesServed();
    // The installed version's own destination type, which the new one may have changed.
    auto destType = KivoExtensionDestType::Undecided;
    database().getExtensionDestType(getDBInfo(), destType);
    FileWalk walk("removeOldFiles", m_supportedProducts, homes, destType, helperPlacedPaths(), &m_placement);
    if (const auto status = walk.load(m_extId); status < 0)
        return status;

    const auto removeFromDisk = [&](const CDestFileInfo& file) {
        if (const auto present = walk.isPresentInPlace(file, m_hasSkippedPaths); !present.value)
            return present.status;
        const bool ownsFolder = isFennExtension() || file.m_fileType == KivoContentFileType::Fxrs;
        if (file.m_isFolder && !ownsFolder)
            logDebug("CExtensionBase::removeOldFiles: %s is NOT a FennExtension and is a folder.",
                     file.m_destination.c_str());
        const auto deletable = walk.mayDelete(file, ownsFolder);
        if (deletable.failed())
            return deletable.status;
        if (const auto status = walk.leftAloneIfRefused(
                file, deletable.value ? m_placement.retire(file.m_destination) : kSuccess, m_hasSkippedPaths);
            status < 0) {
            logWarning("CExtensionBase::removeOldFiles: CFileOperation::deleteFile() failed for file %s, status is %d!",
                       file.m_destination.c_str(), status);
            if (m_pavoInfo.m_name != kMarketplacePanel)
                return status;
        }
        return walk.distrust(file, m_forAllFlag.isForAll, m_user.m_homeFolder);
    };

    std::vector<int> unneededRows;
    const auto walked = walk.forEach({}, [&](const CDestFileInfo& file) {
        if (isLeftToAnotherPass(file, homes))
            return kSuccess;
        if (!m_isPreInstalled) {
            if (walk.isSystemFile(file))
                unneededRows.push_back(file.m_fileId);
            if (file.m_isSysFile || walk.isUsedByOthers(file))
                return kSuccess;
            if (const auto status = removeFromDisk(file); status < 0)
                return status;
        }
        if (!walk.isMappedByOthers(file))
            unneededRows.push_back(file.m_fileId);
        const auto status = preProcessForUpdatePart1(file);
        return status < 0
                   ? logAndReturn(
                         status,
                         "CExtensionBase::removeOldFiles: preProcessForUpdatePart1() for %s failed, status = %d!",
                         file.m_destination.c_str(), status)
                   : kSuccess;
    });
    if (walked < 0)
        return walked;
    // Within an install the rows go only with the new version's records, so that a failure keeps them.
    if (!m_placement.isOpen())
        return walk.removePathRows(unneededRows);
    m_retiredRecords = walk.recordsOf(unneededRows);
    return kSuccess;
}

// The records stay, and an enable puts the files back from the kept package.
KivoStatus CExtensionBase::processFileOperationForDisable(const Progress& progress) {
    FileWalk walk("processFileOperationForDisable", m_supportedProducts, homesServed(), m_destType,
                  helperPlacedPaths());
    if (const auto status = walk.load(m_extId); status < 0)
        return status;

    const platform::HeldFolders folders;
    const auto distrust = [&](const CDestFileInfo& file) {
        return walk.distrustWhereListed(file, m_user.m_homeFolder);
    };
    OneStepRemovals oneStep(walk, distrust);
    const auto walked = walk.forEach(progress, [&](const CDestFileInfo& file) {
        const bool isNeverRestored = file.m_isResFile || file.m_isSysFile || file.m_isZentuSpecific;
        if (OneStepRemovals::takes(file) && !isNeverRestored && !walk.isEnabledElsewhere(file))
            return oneStep.add(file, m_hasSkippedPaths);
        if (const auto status = oneStep.removeWaiting(m_hasSkippedPaths); status < 0)
            return status;
        const bool ownsFolder = isFennExtension() || isPanelOrPlugIn(file);
        if (const auto present = walk.isToTakeAway(file, ownsFolder, m_hasSkippedPaths); !present.value)
            return present.status;
        if (walk.leave(file, isNeverRestored,
                       "is a resource file or system file or Kivo specific file, ignore it...") ||
            walk.isUsedByOthers(file))
            return kSuccess;
        const auto removed = walk.remove(file, ownsFolder, m_hasSkippedPaths);
        return !removed.value ? removed.status : distrust(file);
    });
    if (const auto status = walked < 0 ? walked : oneStep.removeWaiting(m_hasSkippedPaths); status < 0)
        return status;
    if (const auto status = walk.confirmFolders(folders); status < 0)
        return status;
    progress.reportShare(1);
    return kSuccess;
}

KivoStatus CExtensionBase::processFileOperationForUninstall(const Progress& progress, bool /*keepData*/) {
    FileWalk walk("processFileOperationForUninstall", m_supportedProducts, homesServed(), m_destType,
                  helperPlacedPaths());
    if (const auto status = walk.load(m_extId); status < 0)
        return status;
    walk.leaveAlone(m_homesLeftAlone);

    std::vector<int> unneededRows;
    std::vector<int> unneededMappings;
    const platform::HeldFolders folders;
    const auto distrust = [&](const CDestFileInfo& file) {
        return walk.distrustWhereListed(file, m_user.m_homeFolder);
    };
    OneStepRemovals oneStep(walk, distrust);
    const auto walked = walk.forEach(progress, [&](const CDestFileInfo& file) {
        if (walk.isSystemFile(file))
            unneededRows.push_back(file.m_fileId);
        if (file.m_isSysFile || walk.isUsedByOthers(file))
            return kSuccess;
        (walk.isMappedByOthers(file) ? unneededMappings : unneededRows).push_back(file.m_fileId);
        if (walk.isLeftAlone(file))
            return kSuccess;
        if (OneStepRemovals::takes(file))
            return oneStep.add(file, m_hasSkippedPaths);
        if (const auto status = oneStep.removeWaiting(m_hasSkippedPaths); status < 0)
            return status;
        const bool ownsFolder = m_extType != ExtensionType::Pavo || isPanelOrPlugIn(file);
        if (const auto present = walk.isToTakeAway(file, ownsFolder, m_hasSkippedPaths); !present.value)
            return present.status;
        const auto removed = walk.remove(file, ownsFolder, m_hasSkippedPaths);
        return !removed.value ? removed.status : distrust(file);
    });
    if (const auto status = walked < 0 ? walked : oneStep.removeWaiting(m_hasSkippedPaths); status < 0)
        return status;
    if (const auto status = walk.confirmFolders(folders); status < 0)
        return status;

    if (const auto status = database().removeInstalledFilesFromFileMapTbl(m_extId, unneededMappings); status < 0)
        return logAndReturn(status,
                            "CExtensionBase::processFileOperationForUninstall: removeInstalledFileFromFileMapTbl( "
                            "extId %d, fileId %d ) failed, status = %d!",
                            m_extId, unneededMappings.empty() ? -1 : unneededMappings.front(), status);
    if (const auto status = walk.removePathRows(unneededRows); status < 0)
        return status;
    if (const auto status = removePackageFileFromZentuStorePath(); status < 0)
        return status;
    forgetPlacedByHelper();
    progress.reportShare(1);
    return kSuccess;
}

// What the helper left of what it placed, such as a folder that others filled or a file that another account still
// uses, is no longer this extension's. The helper is asked only where its record holds rows under the extension's
// name, so that other removals need no helper.
void CExtensionBase::forgetPlacedByHelper() const {
    if (context().m_isRunningAsRoot)
        return;
    const auto uid = static_cast<int>(platform::currentAccount().uid);
    if (const auto status = database().forgetHelperPlacedPaths(uid, m_pavoInfo.m_name); status < 0)
        logError("CExtensionBase::processFileOperationForUninstall: the record of what the helper placed for %s "
                 "stays, status = %d!",
                 name(), status);
}

// After a failed first install, a row of the helper's that names what another account uses as well would keep that
// item from the other's removal, with no record of hers to take it away: the extension's rows go then.
void CExtensionBase::forgetPlacedByHelperWhereShared() const {
    if (context().m_isRunningAsRoot)
        return;
    const auto uid = static_cast<int>(platform::currentAccount().uid);
    const auto placed = database().getHelperPlacedPaths(uid, m_pavoInfo.m_name);
    if (placed.value.empty())
        return;
    const auto others = database().getHelperPlacedPathsOfOthers(uid, m_pavoInfo.m_name);
    if (std::ranges::any_of(placed.value, [&](const std::string& path) { return others.value.contains(path); }))
        forgetPlacedByHelper();
}

KivoStatus CExtensionBase::removePackageFileFromZentuStorePath() {
    return removeKeptPackage(m_packageFilePath);
}

// The stored path of a kept package may come from the user's database.
KivoStatus CExtensionBase::removeKeptPackage(const std::string& path) {
    const FileWalk walk("removePackageFileFromZentuStorePath", m_supportedProducts, homesServed(), m_destType,
                        helperPlacedPaths());
    const CDestFileInfo package{.m_destination = path, .m_isZentuSpecific = true};
    if (walk.isOutOfPlace(package, m_hasSkippedPaths, CInstallPlaces::Act::KeptPackage))
        return kSuccess;
    return walk.remove(package, false, m_hasSkippedPaths).status;
}

}  // namespace CORVANE_KIVO

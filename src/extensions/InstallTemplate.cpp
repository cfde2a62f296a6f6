#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <ranges>
#include <set>

#include "analytics/KivoAnalytics.h"
#include "database/KivoDBWrapper.h"
#include "extensions/ExtensionBase.h"
#include "extensions/HandleOperations.h"
#include "extensions/packages/InstallNote.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "hostconfig/TrustFileEditor.h"
#include "platform/Accounts.h"
#include "platform/Folders.h"
#include "platform/System.h"
#include "privileged/HelperPlaces.h"

namespace CORVANE_KIVO {
namespace {

// The share of an install's progress in which files are copied.
constexpr double kCopyStart = 0.25;
constexpr double kCopyWidth = 0.55;

std::string displayNamesOf(const Products& products) {
    std::string names;
    for (const auto& product : products)
        names += (names.empty() ? "" : ";") + product->m_displayName;
    return names;
}

bool liesInUpdateFolder(const std::string& packagePath) {
    const auto temporary = platform::temporaryFolder();
    return !temporary.empty() && packagePath.starts_with(temporary + kUpdateFolder + '/');
}

void sendExtensionProductMismatchAnalytics() {
    getAnalyticsInstance()->sendData("extensionProductMismatch", EventSubType::Complete);
}

// A copy of the same package as the one at `storePath`, kept beside it at another second.
bool isOtherCopyOfPackage(const std::string& path, const std::string& storePath) {
    const auto stamp = storePath.rfind('_');
    const auto suffix = storePath.rfind('.');
    if (stamp == std::string::npos || suffix == std::string::npos || suffix <= stamp + 1 ||
        path.size() != storePath.size() || path == storePath)
        return false;
    return path.compare(0, stamp + 1, storePath, 0, stamp + 1) == 0 &&
           path.compare(suffix, std::string::npos, storePath, suffix, std::string::npos) == 0 &&
           std::all_of(path.begin() + static_cast<std::ptrdiff_t>(stamp) + 1,
                       path.begin() + static_cast<std::ptrdiff_t>(suffix), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// What one install learns on its way.
struct CExtensionBase::Installation {
    const InstallRequest& request;
    UpdateInfo& info;
    LocalisedTexts texts{};
    bool isEnabled = false;
    DestFiles files{};
};

MoroStatus CExtensionBase::install(const InstallRequest& request, UpdateInfo& info) {
    Installation run{request, info};
    request.progress.reportShare(0);
    if (auto validation = validateForInstall(run); validation.failed()) {
        // Root installs a version that is installed already only to finish one that a kill cut short.
        if (validation.status == kErrAlreadyInstalled && m_extType == ExtensionType::Hylo) {
            if (const auto status = finishInterruptedInstall(request.hashManager); status < 0)
                return {status};
        }
        return validation;
    }

    // What she has already, enabled and in place, she may install again; anything more would change it for all. The
    // manager's own reinstall would also write the record as the account's alone.
    if ((info.isUpdate || info.isReinstall) && servesOtherAccounts())
        return {!info.isUpdate && run.isEnabled && areRecordedFilesInPlace()
                    ? kSuccess
                    : refuseForOtherAccounts("install", kErrReinstallNeedsRoot)};

    if (!request.isManagerReinstall && (info.isUpdate || info.isReinstall)) {
        if (const auto status = handleInstallForOtherUser(run); status < 0)
            return {logAndReturn(
                status, "CExtensionBase::install:: handleInstallForOtherUser() failed for ext %s, status = %d!",
                request.packagePath.c_str(), status)};
        if (!info.isUpdate && info.isCurrentUserMapped && !m_forAllFlag.isForAll &&
            (!run.isEnabled || areRecordedFilesInPlace()))
            return {withSkippedPaths(finishInterruptedInstall(request.hashManager))};
        if (m_isSystem && m_extType == ExtensionType::Hylo && !context().m_isRunningAsRoot)
            return {kErrReinstallNeedsRoot};
    }
    logTrace("CExtensionBase::install: extension-name = %s, product-name = %s, is-fenn = %s",
             run.texts.displayName.c_str(), displayNamesOf(m_supportedProducts).c_str(),
             isFennExtension() ? "true" : "false");
    if (const auto status = obtainConsent(run); status < 0)
        return {status};
    m_placement.open();
    m_retiredRecords.clear();
    m_addedTrust.clear();
    m_hostEdits = {};
    const auto forTheHelper = forHelper();
    auto status = placeFiles(run);
    if (status >= 0)
        status = recordInstall(run);
    // Once the records are written the placement is kept, and this changes nothing.
    const bool isUndone = status < 0 && m_placement.isOpen();
    m_placement.rollBack();
    // An update may list again what it took off the earlier version's lists, so only a first install takes back. The
    // helper's rows stay: what the placement put back, such as the tree of a call whose helper was killed after it
    // placed it, is found by them when the install is repeated.
    if (isUndone && !info.isUpdate) {
        takeBackAddedTrust();
        forgetPlacedByHelperWhereShared();
    }
    if (isUndone && (m_hostEdits.hasAdded || m_hostEdits.hasTakenOut)) {
        if (const auto undone = undoHostEditsOfFailedInstall(m_hostEdits); undone < 0)
            logError("CExtensionBase::install: the hosts' files are not all as they were before the install of "
                     "extension \"%s\", status is %d!",
                     name(), undone);
    }
    if (status < 0)
        return {status};
    request.progress.reportShare(1);
    return {withSkippedPaths(kSuccess)};
}

MoroStatus CExtensionBase::validateForInstall(Installation& run) {
    const auto& packagePath = run.request.packagePath;
    m_isLaterPass = m_forAllFlag.isValidated;
    if (!m_isLaterPass)
        run.info = {};

    if (const auto status = localiseExtensionData(run.texts, run.request.unzippedFolder); status < 0)
        return {logFailure(status, "CExtensionBase::install: localiseExtensionData() failed, status = %d!")};
    logTrace("CExtensionBase::install:  validate extension %s...", packagePath.c_str());
    addReturnData(kReturnDisplayName, run.texts.displayName);

    run.info.isProductMismatch = false;
    auto validation = validateExtension(run.request, run.info, run.isEnabled);
    if (validation.failed()) {
        logError("CExtensionBase::install: validateExtension() failed for ext %s, status = %d!", packagePath.c_str(),
                 validation.status);
        return validation;
    }
    if (run.info.isProductMismatch)
        sendExtensionProductMismatchAnalytics();
    if (!run.isEnabled && m_extId > 0 && m_extType != ExtensionType::Hylo) {
        const auto found = database().getExtState(m_extId);
        const bool isUsable =
            !found.failed() && found.value != ExtensionState::Enabled && found.value < ExtensionState::Uninstalling;
        m_foundState = isUsable ? found.value : ExtensionState::Disabled;
    }
    return validation;
}

KivoStatus CExtensionBase::updateCurrentUserExtensionAssociation(UpdateInfo& info) {
    const auto status = database().saveExtensionStatus(m_extId, database().getCurrentUserId(), true);
    if (status >= 0)
        info.isCurrentUserMapped = true;
    return status;
}

// The extension is installed already, perhaps by someone else: the current user gets it too.
KivoStatus CExtensionBase::handleInstallForOtherUser(Installation& run) {
    const bool hasNoFiles = !run.isEnabled && m_extType != ExtensionType::Hylo;
    if (!run.info.isCurrentUserMapped) {
        const char* displayName = run.texts.displayName.c_str();
        if (const auto status = updateCurrentUserExtensionAssociation(run.info); status < 0)
            return logAndReturn(status,
                                "CExtensionBase::handleInstallForOtherUser:updateCurrentUserExtensionAssociation() "
                                "failed for ext %s, status = %d!",
                                run.request.packagePath.c_str(), status);
        // Without its files it must not count as enabled before they are back.
        if (const auto status =
                hasNoFiles ? kSuccess : database().updateExtensionStateByExtId(m_extId, ExtensionState::Enabled);
            status < 0)
            return logAndReturn(status,
                                "CExtensionBase::handleInstallForOtherUser() updateExtensionStateByExtId() failed for "
                                "extension %s, status is %d!",
                                displayName, status);
        logInfo("Successfully updated user %s association with the existing installed plugin %s, status is %d!",
                m_user.m_userName.c_str(), displayName, kSuccess);
        if (const auto status = updatePluginsInfoFileForProducts(UpdatePluginsInfoFileReason::Install); status < 0)
            return logAndReturn(status,
                                "CExtensionBase::handleInstallForOtherUser: updatePluginsInfoFileForProducts() failed "
                                "for extension \"%s\", status is %d!",
                                displayName, status);
    }
    return hasNoFiles && !run.info.isUpdate ? restoreDisabled(run) : kSuccess;
}

// Installing a disabled extension again enables it.
KivoStatus CExtensionBase::restoreDisabled(Installation& run) {
    const auto& folder = run.request.unzippedFolder;
    auto silent = run.request.progress.part(kCopyStart, kCopyWidth);
    silent.function = nullptr;

    // The restoring steps work from what was recorded, as they do in an enable.
    database().getExtensionDestType(getDBInfo(), m_destType);
    if (const auto status = copyTargetFilesForEnable(folder, silent); status < 0)
        return logAndReturn(status,
                            "CExtensionBase::handleInstallForOtherUser: copyTargetFilesForEnable() failed for "
                            "extension \"%s\", unzippedFolder is \"%s\", status is %d!",
                            name(), folder.c_str(), status);
    if (const auto status = postProcessForEnable(); status < 0)
        return logAndReturn(status,
                            "CExtensionBase::handleInstallForOtherUser: postProcessForEnable() failed for extension "
                            "\"%s\", status is %d!",
                            name(), status);
    run.isEnabled = true;
    return updateDBOnEnable();
}

KivoStatus CExtensionBase::obtainConsent(const Installation& run) {
    const auto& request = run.request;
    request.progress.reportShare(0.1);
    if (const auto status = eulaLicenseValidation(run.texts, request.callback); status < 0)
        return logFailure(status, "CExtensionBase::install: eulaLicenseValidation() failed, status = %d!");

    logTrace("CExtensionBase::validateUpdate: process force quit...");
    if (const auto status =
            m_isPreInstalled ? kSuccess : processForceQuit(request.progress, KivoPointProductQuitEvent::Install);
        status < 0)
        return logFailure(status, "CExtensionBase::install: processForceQuit() failed, status = %d!");

    if (!run.info.isUpdate || liesInUpdateFolder(request.packagePath))
        return kSuccess;
    if (const auto status = processConflictExtension(request.callback); status < 0)
        return logAndReturn(
            status, "CExtensionBase::install: processConflictExtension() failed for extension \"%s\", status is %d!",
            name(), status);
    return kSuccess;
}

KivoStatus CExtensionBase::placeFiles(Installation& run) {
    const auto& folder = run.request.unzippedFolder;
    const auto& progress = run.request.progress;
    progress.reportShare(0.2);
    logTrace("CExtensionBase::validateUpdate: process copy files...");

    m_isEnabled = run.isEnabled || run.request.isManagerReinstall;
    if (run.info.isUpdate) {
        if (const auto status = checkBeforeUpdate(folder); status < 0)
            return logFailure(status, "CExtensionBase::install: checkBeforeUpdate() failed, status = %d!");
        if (const auto status = processExtensionUpdate(); status < 0)
            return logFailure(status, "CExtensionBase::install: processExtensionUpdate() failed, status = %d!");
        platform::checkpoint("earlier-version-taken-out");
    }

    progress.reportShare(kCopyStart);
    logDebug("CExtensionBase::install: calling copyTargetFilesForInstall()...");
    const CopyFlags flags{
        .isUpdate = run.info.isUpdate, .staysDisabled = !m_isEnabled, .isPreInstalled = m_isPreInstalled};
    if (const auto status = copyTargetFilesForInstall(folder, progress.part(kCopyStart, kCopyWidth), flags, run.files);
        status < 0)
        return logAndReturn(status,
                            "CExtensionBase::install: copyTargetFilesForInstall() failed for extension \"%s\", "
                            "unzippedFolder is \"%s\", status is %d!",
                            name(), folder.c_str(), status);
    platform::checkpoint("files-placed");

    if (m_extId == -1)
        checkAndSetIsSystemExtension();
    database().setExtensionDBSession(m_isSystem);

    logTrace("CExtensionBase::validateUpdate: start post process...");
    // An edit that fails may stop part-way, so what it did is taken back all the same.
    m_hostEdits.hasAdded = true;
    if (const auto status = postProcessForInstall(); status < 0)
        return logAndReturn(
            status, "CExtensionBase::install: postProcessForInstall() failed for extension \"%s\", status is %d!",
            name(), status);
    progress.reportShare(0.9);
    return kSuccess;
}

KivoStatus CExtensionBase::recordInstall(const Installation& run) {
    const auto& request = run.request;
    // A path that the install left alone is what the host is told at the end, whatever the steps since look up.
    const auto* told = m_hasSkippedPaths ? getReturnData(kReturnSourcePath) : nullptr;
    std::string skipped = told ? told : "";
    std::string storePath;
    if (const auto status = copyExtToZentuStorePath(request, storePath); status < 0)
        return logAndReturn(
            status, "CExtensionBase::install: copyExtToZentuStorePath() failed for ext file \"%s\", status is %d!",
            request.packagePath.c_str(), status);
    if (!storePath.empty() && storePath != request.packagePath)
        m_placement.adopt(storePath);
    platform::checkpoint("package-kept");
    request.progress.reportShare(0.95);

    logTrace("CExtensionBase::install: update DB...");
    // The files are in place, so a missing hash does not fail the install.
    const auto [hashed, hash] = computeHash(run.files);
    if (hashed.failed())
        logError("CExtensionBase::install: computeHash() failed for extension \"%s\", status is %d!", name(),
                 hashed.status);

    const auto previous = getDBInfo();
    const auto previousCopy = run.info.isUpdate ? keptPackageOfInstalledVersion() : "";
    // Once the records name the new copy, no record may name the earlier one, which then goes.
    if (const auto status =
            previousCopy == storePath ? kSuccess : InstallNote(m_pavoInfo.m_name).addPackageCopy(previousCopy);
        status < 0)
        return status;
    if (const auto status = updateDbOnInstall(storePath, run.files, hash, request.hashManager); status < 0)
        return logAndReturn(status,
                            "CExtensionBase::install: updateDBOnInstall() failed for extension \"%s\", status is %d!",
                            name(), status);
    platform::checkpoint("records-committed");
    // What another account put inside an item that the update replaced stays, and the call says so.
    if (m_placement.keep()) {
        m_hasSkippedPaths = true;
        if (const auto* left = getReturnData(kReturnSourcePath))
            skipped = left;
    }
    m_forAllFlag.hasRetiredUnhomed = m_forAllFlag.isForAll;
    platform::checkpoint("records-written");
    removeUnnamedPackageCopy(previousCopy, storePath);
    removeCopiesOfKilledInstalls(storePath);
    if (const auto status = updatePluginsInfoFileForProducts(UpdatePluginsInfoFileReason::Install); status < 0)
        return logAndReturn(
            status,
            "CExtensionBase::install: updatePluginsInfoFileForProducts() failed for extension \"%s\", status is %d!",
            name(), status);
    platform::checkpoint("plugins-info-written");
    // The host learns the kept copy from here; the tidying since its copy may have left other paths.
    if (!skipped.empty())
        addReturnData(kReturnSourcePath, skipped);
    else if (!storePath.empty())
        addReturnData(kReturnSourcePath, storePath);

    // Only a Hylo plug-in that an ordinary user updates gets a record beside its old one.
    const bool hasOldRecord = run.info.isUpdate && previous.extID > 0 && previous != getDBInfo();
    return hasOldRecord ? handleUpdate(previous, request.hashManager) : kSuccess;
}

KivoStatus CExtensionBase::trustForInstall(const std::string& path, bool forOtherUser,
                                           const std::string& otherUserHome) {
    CTrustFileEditor::TrustEdit edit;
    const auto status = CTrustFileEditor::registerFileToBeTrusted(path, forOtherUser, otherUserHome,
                                                                  m_placement.isOpen() ? &edit : nullptr);
    if (!edit.madeList.empty())
        m_placement.adopt(edit.madeList);
    else if (edit.hasAdded)
        m_addedTrust.push_back({path, forOtherUser, otherUserHome});
    return status;
}

void CExtensionBase::takeBackAddedTrust() const {
    for (const auto& [path, forOtherUser, otherUserHome] : m_addedTrust) {
        if (const auto status = CTrustFileEditor::removeFileFromTrusted(path, forOtherUser, otherUserHome); status < 0)
            logError("CExtensionBase::install: \"%s\" stays trusted after the failed install, status is %d!",
                     path.c_str(), status);
    }
}

std::string CExtensionBase::keptPackageOfInstalledVersion() const {
    CStructDBExtBasicInfo installed;
    std::vector<int> productIds;
    if (m_extId <= 0 || database().getExtBasicInfoById(m_extId, installed, productIds) < 0)
        return {};
    return installed.FilePath;
}

// The records name the new version's copy now. The install has succeeded, so a copy that stays is only logged.
void CExtensionBase::removeUnnamedPackageCopy(const std::string& path, const std::string& storePath) {
    if (path.empty() || path == storePath || database().isPackageCopyNamed(path))
        return;
    if (const auto status = removeKeptPackage(path); status < 0)
        logError("CExtensionBase::install: the earlier version's package copy %s stays, status is %d!", path.c_str(),
                 status);
}

// An install of this account that was killed before its records were written kept its own copy of the package, which
// no record names. Its note, or the helper's record of what the helper placed, alone tells that copy from one that
// another account or extension keeps. The note goes with them: the records now name all that it held.
void CExtensionBase::removeCopiesOfKilledInstalls(const std::string& storePath) {
    removeNotedOfKilledInstalls(storePath);
    const auto stamp = storePath.rfind('_');
    if (context().m_isRunningAsRoot || stamp == std::string::npos)
        return;
    // Only the copies of the package are read, of all that the helper placed for the extension.
    const auto placed = database().getHelperPlacedPathsStartingWith(static_cast<int>(platform::currentAccount().uid),
                                                                    m_pavoInfo.m_name, storePath.substr(0, stamp + 1));
    for (const auto& path : placed.value) {
        if (isOtherCopyOfPackage(path, storePath))
            removeUnnamedPackageCopy(path, storePath);
    }
}

// The copies that the note names are this extension's own, kept by an install or replaced by an update.
void CExtensionBase::removeNotedOfKilledInstalls(const std::string& storePath) {
    const InstallNote note(m_pavoInfo.m_name);
    for (const auto& path : note.packageCopies())
        removeUnnamedPackageCopy(path, storePath);
    note.remove();
}

// A running host must unload the old version first, and reports when it has. Otherwise that version goes at once.
KivoStatus CExtensionBase::handleUpdate(ExtIdDbInfo previous, HashManagerDelegate* hashManager) {
    const bool isLoaded = std::ranges::any_of(m_supportedProducts, [](const auto& product) {
        return product->isSelkEndpointAvailable() && product->doesSupportCommonHylo();
    });
    if (!isLoaded) {
        clearReturnDataList();
        const auto status = uninstallExtension(previous, {}, hashManager, nullptr, true);
        platform::checkpoint("old-record-retired");
        const auto analytics = getAnalyticsInstance();
        analytics->setStatus(status);
        analytics->sendData("update", EventSubType::PostComplete);
        return status;
    }

    if (const auto status = database().setExtensionStateByExtIdDbInfo(previous, ExtensionState::Uninstalling);
        status < 0)
        return logAndReturn(
            status, "CExtensionBase::handleUpdate: updateExtensionStateInDB() failed for extension %s, status is %d!",
            name(), status);
    platform::checkpoint("old-record-retired");
    std::set<std::string> informedHosts;
    for (const auto& product : m_supportedProducts) {
        if (!product->doesSupportCommonHylo() || !informedHosts.insert(product->getSAPCode()).second)
            logTrace(
                "CHyloExtension::updatePluginsInfoFileForProducts: Updating installed plugins file is not required");
        else if (const auto status = product->updatePluginsInfoFileWrapper(UpdatePluginsInfoFileReason::Update, false);
                 status < 0)
            return logFailure(status,
                              "CExtensionBase::handleUpdate: updatePluginsInfoFileWrapper() failed with status %d!");
    }
    return kSuccess;
}

// A batch that the helper committed after its call had stopped waiting for it, and had taken the files back, leaves
// records of files that are not there. An install of the same version then places them again. Hylo records name
// folders, and the hosts' lists tell what is missing there.
bool CExtensionBase::areRecordedFilesInPlace() const {
    DestFiles recorded;
    if (m_extType == ExtensionType::Hylo || database().getInstalledFiles(m_extId, recorded) < 0)
        return true;
    const bool isInPlace = std::ranges::all_of(recorded, [](const CDestFileInfo& file) {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(file.m_destination, ignored));
    });
    if (!isInPlace)
        logWarning("CExtensionBase::install: files of extension \"%s\" are missing, they are placed again", name());
    return isInPlace;
}

// Only the machine's records may send the helper there; beside a user's own, what the process may not delete stays.
void CExtensionBase::clearReplacedOfRecords() const {
    DestFiles recorded;
    if (database().getInstalledFiles(m_extId, recorded) < 0)
        return;
    std::vector<std::string> items;
    items.reserve(recorded.size());
    std::ranges::transform(recorded, std::back_inserter(items), &CDestFileInfo::m_destination);
    std::optional<HelperPlaces::OwnRights> ownRights;
    if (auto placed = helperPlacedPaths())
        ownRights.emplace(std::move(*placed));
    CFilePlacement::clearReplaced(items);
}

// An install of what is installed already may repeat one that a kill cut short after its records were written: what
// that one set aside of the items that it replaced goes, and so do the notes that it kept until its records held them,
// the hosts' lists are written again, and an older version that an interrupted update left live beside this one
// retires.
KivoStatus CExtensionBase::finishInterruptedInstall(HashManagerDelegate* hashManager) {
    if (m_extType != ExtensionType::Hylo) {
        clearReplacedOfRecords();
        removeNotedOfKilledInstalls(keptPackageOfInstalledVersion());
        clearNotesOfCommittedCall();
    } else {
        std::vector<std::pair<ExtIdDbInfo, std::string>> live;
        if (const auto status = database().getLivePluginRecords(m_pavoInfo.m_id, {m_extType}, live); status < 0)
            return logFailure(status, "CExtensionBase::install: getLivePluginRecords() failed, status = %d!");
        for (const auto& [older, version] : live) {
            if (older == getDBInfo())
                continue;
            if (const auto status = handleUpdate(older, hashManager); status < 0)
                return logFailure(status, "CExtensionBase::install: handleUpdate() failed, status = %d!");
        }
    }
    return updatePluginsInfoFileForProducts(UpdatePluginsInfoFileReason::Install);
}

}  // namespace CORVANE_KIVO

// The templates of an enable, a disable and a removal.
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "database/KivoDBWrapper.h"
#include "database/Scopes.h"
#include "descriptors/KivoExtLight.h"
#include "extensions/ExtensionBase.h"
#include "extensions/ExtensionFactory.h"
#include "extensions/HandleOperations.h"
#include "extensions/PlantedLinks.h"
#include "extensions/packages/ExtensionUnpackager.h"
#include "extensions/packages/InstallPlaces.h"
#include "files/FileOperation.h"
#include "foundation/Exceptions.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/ScopeExit.h"
#include "platform/System.h"
#include "privileged/ElevateClient.h"

namespace CORVANE_KIVO {
namespace {

// The extensions whose enable waits for those that they require. One that is met again closes a cycle.
thread_local std::vector<ExtIdDbInfo> extensionsBeingEnabled;

Result<UnpackedFolder> unpackKeptCopy(const std::string& path) {
    if (path.empty())
        return {};
    if (CFileOperation::exist(path) < 0) {
        addReturnData(kReturnSourcePath, path);
        return {logAndReturn(kErrPathNotFound, "Extension file not found when enabling: %s", path.c_str())};
    }
    return CExtensionUnpackager::decompressExtPackage(path);
}

KivoStatus getAllDependency(CKivoExtLight& node, CExtensionListWrapper& list) {
    std::vector<int> dependentIds;
    if (const auto status = database().getDependentExtensions(node.getExtId(), dependentIds); status < 0)
        return logAndReturn(
            status, "CExtensionBase::getAllDependency: getDependentExtensions() failed for extId %d, status = %d!",
            node.getExtId(), status);
    for (const int id : dependentIds) {
        const bool isNew = !list.getExtension(id);
        auto& dependent = list.addExtIfNotExist(id);
        node.addDependentExt(dependent);
        if (const auto status = isNew ? getAllDependency(dependent, list) : kSuccess; status < 0)
            return logAndReturn(
                status, "CExtensionBase::getAllDependency: getAllDependency() failed for extId %d, status = %d!", id,
                status);
    }
    return kSuccess;
}

// All that require the extension, each after all that require it, and last the extension itself.
Result<std::vector<int>> dependentsFirst(int extId) {
    CExtensionListWrapper list;
    const auto status = getAllDependency(list.addExtIfNotExist(extId), list);
    return {status, status < 0 ? std::vector<int>() : list.idsDependentsFirst()};
}

// The extension and, depth first, those that it requires and that its enable therefore enables as well.
KivoStatus collectForEnable(int extId, std::vector<int>& ids) {
    if (std::ranges::find(ids, extId) != ids.end())
        return kSuccess;
    ids.push_back(extId);
    std::vector<int> requiredIds;
    if (const auto status = database().getRequiredExtensions(extId, requiredIds); status < 0)
        return status;
    for (const int id : requiredIds) {
        bool isEnabled = false;
        if (const auto status = database().getExtensionStateById(id, isEnabled); status < 0)
            return status;
        if (const auto status = isEnabled ? kSuccess : collectForEnable(id, ids); status < 0)
            return status;
    }
    return kSuccess;
}

Result<std::vector<int>> enabledWith(int extId) {
    Result<std::vector<int>> ids;
    ids.status = collectForEnable(extId, ids.value);
    return ids;
}

// Whether the process may make and take away names in the folder that holds `path`, or in the nearest folder above it
// that exists, where the item is still to be made. It tells only when to launch the helper: what a call acts on is
// judged where it acts.
bool mayChangeFolderOf(std::string path) {
    for (auto end = path.find_last_of('/'); end != std::string::npos && end > 0; end = path.find_last_of('/')) {
        path.resize(end);
        if (::faccessat(AT_FDCWD, path.c_str(), F_OK, AT_EACCESS) == 0)
            return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    }
    return true;
}

// The names of a recursive operation and its two steps, for the log.
struct WalkNames {
    const char* operation;
    const char* search;
    const char* action;
};

// Runs `act` on all that require the extension, each after all that require it, and last on the extension itself.
KivoStatus withDependents(const WalkNames& names, const CExtensionBase& extension, const Progress& progress,
                          const std::function<KivoStatus(CExtensionBase&, const Progress&)>& act) {
    const auto [isSystem, extId] = extension.getDBInfo();
    const auto fail = [&, id = extId](const char* step, KivoStatus status) {
        return logAndReturn(status, "CExtensionBase::%s: %s() failed for extension %s, extId %d, status = %d!",
                            names.operation, step, extension.getPavoInfo().m_name.c_str(), id, status);
    };

    const auto [found, ids] = dependentsFirst(extId);
    if (found < 0)
        return fail(names.search, found);

    bool hasSkippedPaths = false;
    auto slice = progress.within(progress.base, progress.range / static_cast<int>(ids.size()));
    for (const int id : ids) {
        const auto next = CExtensionFactory::createExtension({isSystem, id});
        if (!next)
            return logAndReturn(kErrCreateExtensionFailed, "CProduct::%s: createExtenion( extId %d ) failed!",
                                names.operation, id);
        const auto status = act(*next, slice);
        hasSkippedPaths |= status == kErrStoredPathsSkipped;
        if (status < 0 && status != kErrStoredPathsSkipped)
            return fail(names.action, status);
        slice.base += slice.range;
        slice.reportShare(0);
    }
    progress.reportShare(1);
    return hasSkippedPaths ? kErrStoredPathsSkipped : kSuccess;
}

}  // namespace

// Every write of an account's process to the machine's records goes through the helper, and so does its work in a
// folder that it may not change. A record of her own for her home alone may name nothing else that a call acts on.
bool CExtensionBase::needsHelper() const {
    if (context().m_isRunningAsRoot)
        return false;
    if (m_isSystem)
        return true;
    if (m_destType == KivoExtensionDestType::User)
        return false;
    DestFiles files;
    if (database().getInstalledFiles(m_extId, files) < 0)
        return false;
    return std::ranges::any_of(files, [](const CDestFileInfo& file) { return !mayChangeFolderOf(file.m_destination); });
}

Result<std::vector<int>> CExtensionBase::reachedByCall(bool walks, const char* walk) const {
    auto reached = walks ? dependentsFirst(m_extId) : Result<std::vector<int>>{kSuccess, {m_extId}};
    if (reached.failed())
        logError("CExtensionBase::%s() failed for extension %s, extId %d, status = %d!", walk, name(), m_extId,
                 reached.status);
    return reached;
}

KivoStatus CExtensionBase::prepareChange(const char* operation, const Result<std::vector<int>>& reached,
                                         const std::function<Result<bool>(const CExtensionBase&)>& changes) const {
    if (reached.failed())
        return reached.status;
    bool needsTheHelper = false;
    for (const int id : reached.value) {
        const auto other = id == m_extId ? nullptr : CExtensionFactory::createExtension({m_isSystem, id});
        if (id != m_extId && !other)
            return logAndReturn(kErrCreateExtensionFailed, "CExtensionBase::%s: createExtension( extId %d ) failed!",
                                operation, id);
        const auto& extension = other ? *other : *this;
        const auto changed = changes(extension);
        if (changed.failed())
            return changed.status;
        if (!changed.value)
            continue;
        if (extension.servesOtherAccounts())
            return extension.refuseForOtherAccounts(operation, kErrNotRunningAsRoot);
        needsTheHelper = needsTheHelper || extension.needsHelper();
    }
    const auto status = needsTheHelper ? CKivoElevateClient::getInstance().start() : kSuccess;
    if (status < 0)
        logError("CExtensionBase::%s: the helper that extension %s needs cannot be reached, nothing is changed, status "
                 "= %d!",
                 operation, name(), status);
    return status;
}

KivoStatus CExtensionBase::enable(Progress progress, int userId) {
    const auto forTheHelper = forHelper();
    auto state = ExtensionState::Unknown;
    if (const auto status = database().getExtensionStateByIdAndUserId(m_extId, userId, state); status < 0)
        return status;
    if (state == ExtensionState::Enabled) {
        logInfo("The extension whose ID is %d has already been enabled.", m_extId);
        reconcilePluginsInfoFiles();
        return kSuccess;
    }
    const auto isSwitched = [](const CExtensionBase&) { return Result<bool>{kSuccess, true}; };
    if (const auto status = prepareChange("enable", enabledWith(m_extId), isSwitched); status < 0)
        return status;

    const auto unpacked = unpackKeptCopy(isKeptPackageInPlace() ? m_packageFilePath : std::string());
    if (unpacked.failed())
        return unpacked.status;
    addReturnData(kReturnDisplayName, m_pavoInfo.m_name);
    if (const auto status = processForceQuit(progress, KivoPointProductQuitEvent::Enable); status < 0)
        return status;

    const auto required = processRequiredExtensionsForEnable(progress, userId);
    progress.reportShare(0);
    if (required < 0)
        return required;
    const auto own = enableOwnFiles(unpacked.value.path(), progress);
    if (own < 0)
        return own;

    const bool needsRestart =
        m_pavoInfo.m_needRestart && std::ranges::any_of(m_supportedProducts, &CProduct::isRunning);
    const auto result = getPreferredStatus(getPreferredStatus(required, own), needsRestart ? kRestartNeeded : kSuccess);
    progress.reportShare(1);
    if (result == kSuccess)
        reportChanged();
    return withSkippedPaths(result);
}

// The stored path of the kept package may come from the user's database, and an enable reads what it names.
bool CExtensionBase::isKeptPackageInPlace() {
    const CInstallPlaces places(m_supportedProducts, homesServed(), m_destType);
    const CDestFileInfo package{.m_destination = m_packageFilePath, .m_isZentuSpecific = true};
    return m_packageFilePath.empty() ||
           !places.leavesAlone("enable", package, m_hasSkippedPaths, CInstallPlaces::Act::KeptPackage);
}

// Each required extension gets an equal slice of the progress, and the last slice is left for this one.
KivoStatus CExtensionBase::processRequiredExtensionsForEnable(Progress& progress, int userId) {
    std::vector<int> requiredIds;
    if (const auto status = database().getRequiredExtensions(m_extId, requiredIds); status < 0)
        return status;

    extensionsBeingEnabled.push_back(getDBInfo());
    const ScopeExit leavePath([] { extensionsBeingEnabled.pop_back(); });
    const int slices = static_cast<int>(requiredIds.size()) + 1;
    auto result = kSuccess;
    for (int index = 0; const int id : requiredIds) {
        const auto slice = progress.within(progress.base + progress.range * index++ / slices, progress.range / slices);
        const ExtIdDbInfo handle{m_isSystem, id};
        bool isEnabled = false;
        if (const auto status = database().getExtensionStateById(id, isEnabled); status < 0)
            return status;
        if (isEnabled || std::ranges::find(extensionsBeingEnabled, handle) != extensionsBeingEnabled.end())
            continue;
        const auto status = enableExtension(handle, slice, userId);
        // One that left a stored path alone is enabled all the same, and so is this one.
        m_hasSkippedPaths |= status == kErrStoredPathsSkipped;
        if (status < 0 && status != kErrStoredPathsSkipped)
            return status;
        if (status < 0)
            continue;
        result = getPreferredStatus(result, status);
    }
    const int used = progress.range * (slices - 1) / slices;
    progress = progress.within(progress.base + used, progress.range - used);
    return result;
}

KivoStatus CExtensionBase::enableOwnFiles(const std::string& unzippedFolder, const Progress& progress) {
    const auto copied =
        unzippedFolder.empty() ? kSuccess : copyTargetFilesForEnable(unzippedFolder, progress.part(0, 0.7));
    if (copied < 0)
        return copied;
    progress.reportShare(0.8);
    const auto processed = postProcessForEnable();
    progress.reportShare(0.9);
    if (processed < 0)
        return processed;
    return getPreferredStatus(getPreferredStatus(copied, processed), updateDBOnEnable());
}

KivoStatus CExtensionBase::disable(const Progress& progress, bool recursive, int userId, ExtensionState target) {
    addReturnData(kReturnDisplayName, m_pavoInfo.m_name);
    auto state = ExtensionState::Unknown;
    if (const auto status = database().getExtensionStateByIdAndUserId(m_extId, userId, state); status < 0)
        return logAndReturn(
            status, "CExtensionBase::disable: getExtensionStateById() failed for extension %s, extId %d, status = %d!",
            name(), m_extId, status);
    if (state != target && servesOtherAccounts())
        return refuseForOtherAccounts("disable", kErrNotRunningAsRoot);

    if (state == ExtensionState::Enabled) {
        const auto isSwitched = [&](const CExtensionBase& extension) {
            auto stored = ExtensionState::Unknown;
            const auto read = database().getExtensionStateByIdAndUserId(extension.m_extId, userId, stored);
            return Result<bool>{read, read >= 0 && stored != target};
        };
        if (const auto status = prepareChange(
                "disable", reachedByCall(recursive, "disableRecursiveImpl: getAllDependentExtIdList"), isSwitched);
            status < 0)
            return status;
        if (const auto status = processForceQuit(progress, KivoPointProductQuitEvent::Disable); status < 0)
            return logAndReturn(status,
                                "CExtensionBase::disable: processForceQuit() failed for extension %s, status = %d!",
                                name(), status);
        return recursive ? disableRecursiveImpl(progress, userId, target) : disableAlone(progress, target);
    }
    if (state == target) {
        logTrace("CExtensionBase::disable: extension %s is disabled already, update progress to %d...", name(),
                 progress.at(1));
        reconcilePluginsInfoFiles();
        progress.reportShare(1);
        return kSuccess;
    }

    const auto targetName = CUtility::getExtensionStateString(target);
    logTrace("CExtensionBase::disable: extension %s is disabled already, but not in expected state %s", name(),
             targetName.c_str());
    const auto status = updateDBOnDisable(target);
    return status < 0 ? logAndReturn(status, "CExtensionBase::disable: failed to set db state = %s for %s",
                                     targetName.c_str(), name())
                      : status;
}

KivoStatus CExtensionBase::disableRecursiveImpl(const Progress& progress, int userId, ExtensionState target) const {
    return withDependents(
        {"disableRecursiveImpl", "getAllDependentExtIdList", "disable"}, *this, progress,
        [&](CExtensionBase& next, const Progress& slice) { return next.disable(slice, false, userId, target); });
}

KivoStatus CExtensionBase::disableAlone(const Progress& progress, ExtensionState target) {
    if (const auto status = processFileOperationForDisable(progress.part(0, 0.7)); status < 0)
        return logAndReturn(
            status, "CExtensionBase::disable: processFileOperationForDisable() failed for extension %s, status = %d!",
            name(), status);
    progress.reportShare(0.8);
    if (const auto status = postProcessForDisable(); status < 0)
        return logAndReturn(status,
                            "CExtensionBase::disable: postProcessForDisable() failed for extId %d, status = %d!",
                            m_extId, status);
    progress.reportShare(0.9);
    if (const auto status = updateDBOnDisable(target); status < 0)
        return logAndReturn(status, "CExtensionBase::disable: updateDBOnDisable() failed for extId %d, status = %d!",
                            m_extId, status);
    reportChanged();
    progress.reportShare(1);
    return withSkippedPaths(kSuccess);
}

KivoStatus CExtensionBase::uninstall(const Progress& progress, bool recursive, HashManagerDelegate* hashManager,
                                     bool keepData) {
    addReturnData(kReturnDisplayName, m_pavoInfo.m_name);
    if (m_isPreInstalled)
        return logAndReturn(
            kSuccess,
            "CExtensionBase::uninstall: skip removing Preinstalled Extension() for extension %s, status = %d!", name(),
            kSuccess);
    if (servesOtherAccounts())
        return refuseForOtherAccounts("uninstall", kErrNotRunningAsRoot);
    const auto isRemoved = [](const CExtensionBase& extension) {
        return Result<bool>{kSuccess, !extension.m_isPreInstalled};
    };
    if (const auto status = prepareChange(
            "uninstall",
            reachedByCall(recursive && m_extType != ExtensionType::Hylo, "uninstallRecursiveImpl: getAllDependency"),
            isRemoved);
        status < 0)
        return status;
    if (const auto status = processForceQuit(progress, KivoPointProductQuitEvent::Uninstall); status < 0)
        return logAndReturn(status,
                            "CExtensionBase::uninstall: processForceQuit() failed for extension %s, status = %d!",
                            name(), status);
    if (recursive && m_extType != ExtensionType::Hylo)
        return uninstallRecursiveImpl(progress, hashManager);
    if (m_forAllFlag.isForOtherUser)
        m_homesLeftAlone = homesWithPlantedLinks(m_extId);
    return uninstallAlone(progress, hashManager, keepData);
}

KivoStatus CExtensionBase::uninstallRecursiveImpl(const Progress& progress, HashManagerDelegate* hashManager) const {
    return withDependents({"uninstallRecursiveImpl", "getAllDependency", "uninstall"}, *this, progress,
                          [&](CExtensionBase& next, const Progress& slice) {
                              if (m_forAllFlag.isForOtherUser) {
                                  next.m_forAllFlag = m_forAllFlag;
                                  next.m_user = m_user;
                              }
                              return next.uninstall(slice, false, hashManager, false);
                          });
}

KivoStatus CExtensionBase::removeFilesInTransaction(const Progress& progress, bool keepData) try {
    ScopedTransaction transaction;
    if (transaction.status() < 0)
        return transaction.status();
    logDebug("CExtensionBase::uninstall, processFileOperationForUninstall");
    if (const auto status = processFileOperationForUninstall(progress, keepData); status < 0)
        return logAndReturn(
            status,
            "CExtensionBase::uninstall: processFileOperationForUninstall() failed for extension %s, status = %d!",
            name(), status);
    if (const auto status = transaction.commit(); status < 0)
        return logAndReturn(status,
                            "CExtensionBase::uninstall: postProcessForUninstall(), endTransaction failed for "
                            "processFileOperationForUninstall for extId %d, status = %d!",
                            m_extId, status);
    return kSuccess;
} catch (...) {
    return logAndReturn(
        kErrUnknownException,
        "CExtensionBase::uninstall: postProcessForUninstall() failed for unhandled exception, Last Error : %s",
        CaughtException::current().lastError.c_str());
}

KivoStatus CExtensionBase::uninstallAlone(const Progress& progress, HashManagerDelegate* hashManager, bool keepData) {
    if (const auto status = removeFilesInTransaction(progress.part(0, 0.9), keepData); status < 0)
        return status;
    platform::checkpoint("files-removed");
    progress.reportShare(0.8);

    logDebug("ExtensionBase: postProcessForUninstall ");
    if (const auto status = postProcessForUninstall(); status < 0)
        return logAndReturn(status,
                            "CExtensionBase::uninstall: postProcessForUninstall() failed for extId %d, status = %d!",
                            m_extId, status);
    progress.reportShare(0.9);

    database().setExtensionDBSession(m_isSystem);
    // The hosts' lists stop naming the extension before its record goes, so that a host that repeats the removal
    // after a kill between the two finds it by name.
    logDebug("ExtensionBase: updatePluginsInfoFileForProducts ");
    if (const auto status = updatePluginsInfoFileForProducts(UpdatePluginsInfoFileReason::Uninstall);
        status < 0 && status != kErrNoSupportedProduct)
        return logAndReturn(
            status,
            "CExtensionBase::uninstall: updatePluginsInfoFileForProducts() failed for extension \"%s\", status is %d!",
            name(), status);

    logDebug("ExtensionBase: updateDBOnUninstall ");
    if (const auto status = updateDBOnUninstall(hashManager); status < 0)
        return logAndReturn(status,
                            "CExtensionBase::uninstall: updateDBOnUninstall() failed for extId %d, status = %d!",
                            m_extId, status);
    platform::checkpoint("records-removed");
    reportChanged();
    progress.reportShare(1);
    return withSkippedPaths(kSuccess);
}

}  // namespace CORVANE_KIVO

#include "manager/AllUsersRoads.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include <Poco/String.h>

#include "analytics/KivoAnalytics.h"
#include "database/KivoDBWrapper.h"
#include "extensions/PlantedLinks.h"
#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "files/HomeOwner.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/User.h"
#include "foundation/text/StringUtil.h"
#include "manager/ExtensionManager.h"
#include "manager/FolderLayout.h"
#include "manager/InstallRoad.h"
#include "manager/StateRoads.h"
#include "platform/ItemRemoval.h"
#include "platform/PathWalk.h"
#include "platform/Root.h"

namespace CORVANE_KIVO::AllUsersRoads {
namespace {

KivoStatus initAllUserInfo() {
    auto [status, accounts] = utils::CFileUtils::fetchAllMachineUsersInfo();
    context().m_machineUsersInfo = std::move(accounts);
    if (status < 0)
        logFailure(status, "CExtensionManager::initAllUserInfo: fetchAllMachineUsersInfo() failed, status is %d!");
    return status;
}

// Turns a path below the current user's home folder into the same one below another.
KivoStatus getSharedTokenValueReplaceCurrentUser(const std::string& otherHome, std::string& path) {
    const auto [status, home] = FolderLayout::pathBelow(kTokenUserHomeFolder);
    if (status >= 0 && platform::isWithin(path, home))
        path.replace(0, home.size(), otherHome);
    return status;
}

KivoStatus makeFoldersOf(const CKivoUser& account) {
    const char* login = account.m_userName.c_str();
    auto [status, dataFolder] = FolderLayout::pathBelow(kTokenUserDataFolder);
    if (status < 0)
        return logFailure(status,
                          "CExtensionManager::initAllUserFileSystem :getSharedTokenValue failed with status %d ");
    if (status = getSharedTokenValueReplaceCurrentUser(account.m_homeFolder, dataFolder); status < 0)
        return logAndReturn(status,
                            "CExtensionManager::initAllUserFileSystem, getSharedTokenValueReplaceCurrentUser failed "
                            "for user %s with status %d",
                            login, status);
    logDebug("CExtensionManager::initAllUserFileSystem, user data folder path is %s", dataFolder.c_str());

    const auto moro = dataFolder + "/Corvane/MORO";
    const auto configuration = moro + "/Configuration";
    logDebug("MORO Folder path for user %s is %s", login, moro.c_str());
    logDebug("CExtensionManager::initAllUserFileSystem, Configuration Folder path for user %s is %s", login,
             configuration.c_str());
    for (const auto& folder : {moro, configuration, moro + "/ZENTU Store", moro + "/Temp"}) {
        if (status = utils::CFileUtils::createDirectoriesWithOwnership(folder, &account, false, ""); status < 0)
            return logAndReturn(status,
                                "CExtensionManager::initAllUserFileSystem, createDirectoriesWithOwnership failed for "
                                "path %s with status %d",
                                folder.c_str(), status);
    }
    return kSuccess;
}

// Fetches the accounts, and prepares the folders of the current user's.
KivoStatus initAllUserFileSystem() {
    logTrace("CExtensionManager::initAllUserFileSystem");
    if (const auto status = initAllUserInfo(); status < 0)
        return status;
    logDebug("Size of vector userInfoList : %d", static_cast<int>(context().m_machineUsersInfo.size()));
    for (const auto& account : context().m_machineUsersInfo) {
        if (Poco::icompare(account.m_userName, manager().userSession().m_userName) != 0)
            continue;
        if (const auto status = makeFoldersOf(account); status < 0)
            return status;
    }
    logTrace("initAllUserFileSystem succeded");
    return kSuccess;
}

void sendInstallEvent(const MoroStatus& result) {
    const auto analytics = getAnalyticsInstance();
    analytics->setMoroStatus(result);
    analytics->setEventSubType(manager().preferences().m_isFromDir ? EventSubType::FromDir : EventSubType::All);
    analytics->sendData("install", EventSubType::Complete);
}

// What her own record held in her home, and the folders that the helper made for it elsewhere, become the machine
// record's, beside what root's pass recorded there.
KivoStatus keepForHer(const CKivoUser& account, ExtIdDbInfo handle, const std::string& name,
                      const CKivoDBWrapper::HeldByRecords& held) {
    // Beyond her home only what the helper placed for her, by its own record of its acts.
    const auto placed = database().getHelperPlacedPaths(static_cast<int>(account.m_uid), name);
    const auto isHers = [&](const std::string& path) {
        return utils::CFileUtils::homeHolds(account.m_homeFolder, path);
    };
    const auto isAdopted = [&](const std::string& path) { return isHers(path) || placed.value.contains(path); };
    HostEntries entries;
    for (const auto& [file, added] : held.hostEntries) {
        if (isHers(file))
            entries.emplace(file, added);
    }
    if (const auto status = entries.empty() ? kSuccess : database().saveHostEntries(handle.extID, entries, false);
        status < 0)
        return status;
    std::vector<CDestFileInfo> files;
    if (const auto status = database().getInstalledFiles(handle.extID, files); status < 0)
        return status;
    const auto count = files.size();
    for (const auto& folder : held.folders) {
        const auto isRecorded = std::ranges::any_of(files, [&](const CDestFileInfo& file) {
            return utils::CStringUtil::toLower(file.m_destination) == utils::CStringUtil::toLower(folder.m_destination);
        });
        if (isAdopted(folder.m_destination) && !isRecorded)
            files.push_back(folder);
    }
    return files.size() == count ? kSuccess : database().saveInstalledFiles(handle.extID, files);
}

// Only what lies in her own package store, reached from it with her rights.
void removeKeptPackagesOf(const CKivoUser& account, const std::string& store,
                          const std::vector<std::string>& packages) {
    const ActingAsHomeOwner asOwner(store);
    const platform::Judged herCopy{std::nullopt, [&](const struct stat& item, const struct stat&) {
                                       return S_ISREG(item.st_mode) && item.st_uid == account.m_uid;
                                   }};
    for (const auto& package : packages) {
        const auto place =
            platform::isWithin(package, store) && utils::CFileUtils::homeHolds(account.m_homeFolder, package)
                ? platform::Place::reach(store, package)
                : std::nullopt;
        if (!place || !platform::takeAway(*place, herCopy))
            logWarning("CExtensionManager::installExtensionForAll: the kept package %s of user %s stays",
                       package.c_str(), account.m_userName.c_str());
    }
}

// Root's pass over an account's own install of the same extension takes her record over: the machine's record names
// her home's files now, and root's removal for all takes them away, so hers must not stay to name files that are gone.
// What only her record held goes to the machine's record first, so that his removal takes it back too: what her
// configuration changes added to her host files (his pass found it there and added nothing), and the folders that her
// install made in her home. Her kept package and the helper's rows of what it placed for her go with her record. Her
// database and her store are reached with her rights only, and only what lies in her home is taken from them. Failing
// that, both records stay as they were, and the pass has succeeded all the same.
void takeOverOwnRecordOf(const CKivoUser& account, ExtIdDbInfo handle) {
    auto [status, dataFolder] = FolderLayout::pathBelow(kTokenUserDataFolder);
    if (status >= 0)
        status = getSharedTokenValueReplaceCurrentUser(account.m_homeFolder, dataFolder);
    const auto path = dataFolder + FolderLayout::kDatabaseFolder + '/' + CUtility::getDBTypeString(DbType::User);
    CStructDBExtBasicInfo record;
    std::vector<int> productIds;
    database().setExtensionDBSession(handle.isSystem);
    if (status >= 0)
        status = database().getExtBasicInfoById(handle.extID, record, productIds);
    const auto pavoId = record.ExtIDInFile.empty() ? record.ExtName : record.ExtIDInFile;
    Result<CKivoDBWrapper::HeldByRecords> held;
    if (status >= 0) {
        const ActingAsHomeOwner asOwner(path);
        held = CKivoDBWrapper::readExtensionAt(path, record.ExtType, pavoId);
        status = held.status;
    }
    if (status >= 0)
        status = keepForHer(account, handle, record.ExtName, held.value);
    if (status >= 0) {
        const ActingAsHomeOwner asOwner(path);
        status = CKivoDBWrapper::removeExtensionFromDatabaseAt(path, record.ExtType, pavoId);
    }
    if (status >= 0)
        removeKeptPackagesOf(account, dataFolder + "/Corvane/MORO/ZENTU Store", held.value.keptPackages);
    // What the helper placed for her own install is the machine record's now, which root takes away himself.
    if (status >= 0)
        status = database().forgetHelperPlacedPaths(static_cast<int>(account.m_uid), record.ExtName);
    if (status < 0)
        logError("CExtensionManager::installExtensionForAll: the own record of user %s of extension %d stays, status "
                 "is %d!",
                 account.m_userName.c_str(), handle.extID, status);
}

constexpr char kInstalled[] = "Installation Successful for extension with file path = ";
constexpr char kNotInstalled[] = "Failed to install extension ";

// Tells how one account's install went, and whether the next account is to be tried.
bool concludePass(const InstallOrder& order, ExtensionType type, KivoStatus status) {
    const char* path = order.packagePath.c_str();
    const char* login = order.forAll->user.m_userName.c_str();
    if (type == ExtensionType::Hylo) {
        logInfo("CExtensionManager::installExtensionForAll:Install extension %s for all users returned status %d", path,
                status);
        std::cout << (status < 0 ? kNotInstalled : kInstalled) << path << " for all users" << std::endl;
        return false;
    }
    if (status == kErrCannotInstallForAll) {
        logError("CExtensionManager::installExtensionForAll failed:Tesmar is not able to install this type extension "
                 "for all, please do not use install_for_all");
        return false;
    }
    if (status != kErrNoSupportedProduct && !order.forAll->flags.isValidated) {
        logFailure(status, "CExtensionManager::installExtensionForAll failed:Failed before validate done at the first "
                           "user, stop installing! status is %d");
        return false;
    }

    if (status == kSuccess) {
        std::cout << kInstalled << path << " for user " << login << std::endl;
        logInfo("CExtensionManager::installExtensionForAll:Install extension %s for user %s successfully", path, login);
    } else {
        logError("CExtensionManager::installExtensionForAll failed:Failed to install extension %s for user %s, status "
                 "is %d",
                 path, login, status);
        std::cout << kNotInstalled << path << " for user " << login << " status is : " << status << std::endl;
    }
    return true;
}

// Its database is current afterwards.
std::optional<ExtIdDbInfo> findHandle(const CKivoUser& account, const std::string& name) {
    ExtIdDbInfo handle = kEmptyHandle;
    if (database().getExtensionHandleByUserID(account.m_id, name, handle) < 0) {
        logDebug("CExtensionManager::removeExtensionForAll: Can not get handle by user name %s and extension name %s",
                 account.m_userName.c_str(), name.c_str());
        return std::nullopt;
    }
    database().setExtensionDBSession(handle.isSystem);
    return handle;
}

Result<bool> livesInUsersFolders(ExtIdDbInfo handle) {
    std::vector<CDestFileInfo> files;
    auto destType = KivoExtensionDestType::Undecided;
    auto status = database().getInstalledFiles(handle.extID, /*longestFirst=*/true, files);
    if (status >= 0)
        status = database().getExtensionDestType(handle, destType);
    if (status < 0)
        return {logFailure(status, "CExtensionManager::removeExtensionForAll failed with status %d")};
    if (destType == KivoExtensionDestType::User)
        return {kSuccess, true};

    // A file that its account has deleted already tells nothing, and does not hide those of the other homes.
    for (const auto& file : files) {
        // Judged below the root, which may itself lie in a folder of that name.
        if (CFileOperation::exist(file.m_destination) >= 0 &&
            platform::machinePath(file.m_destination).find("/Users/") != std::string::npos)
            return {kSuccess, true};
    }
    return {kSuccess, false};
}

KivoStatus checkRemovableForAll(const std::string& name) {
    for (const auto& account : context().m_machineUsersInfo) {
        const auto handle = findHandle(account, name);
        if (!handle)
            continue;
        if (const auto [status, isPerUser] = livesInUsersFolders(*handle); status < 0 || isPerUser)
            return status;
    }
    logInfo("CExtensionManager::removeExtensionForAll:Failed to remove extension %s, status is %d", name.c_str(),
            kErrCannotRemoveForAll);
    std::cout << "Do not use remove_for_all for this extension" << std::endl;
    return kErrCannotRemoveForAll;
}

// Those whose users have planted a link among the extension's files. They are not served, and the removal for any other
// account leaves their homes alone. It is known before the first removal, which may end a record that all share.
std::vector<std::string> plantedHomes(const std::string& name) {
    std::vector<std::string> homes;
    for (const auto& account : context().m_machineUsersInfo) {
        if (const auto handle = findHandle(account, name);
            handle && std::ranges::count(homesWithPlantedLinks(handle->extID), account.m_homeFolder) != 0)
            homes.push_back(account.m_homeFolder);
    }
    return homes;
}

KivoStatus removeFrom(const CKivoUser& account, ExtIdDbInfo handle, const std::string& name,
                      const CKivoUninstallCallback& callback, bool isPlanted) {
    const char* login = account.m_userName.c_str();
    clearReturnDataList();
    logDebug("CExtensionManager:removeExtensionForAll: uninstall for %s", login);
    const auto status = isPlanted ? kErrSymbolicLink : StateRoads::uninstallExtension(handle, callback, &account);
    if (status == kSuccess) {
        logInfo("CExtensionManager::removeExtensionForAll:Remove extension %s for user %s successfully", name.c_str(),
                login);
    } else {
        logError("CExtensionManager::removeExtensionForAll:Failed to remove extension %s for user %s, status is %d",
                 name.c_str(), login, status);
        std::cout << "Failed to remove extension " << name << " for user " << login << " status is : " << status
                  << std::endl;
    }
    return status;
}

}  // namespace

std::pair<MoroStatus, ExtIdDbInfo> installExtensionForAll(const std::string& packagePath,
                                                          const KivoInstallExtensionCallback* callback,
                                                          const std::string& installSource) {
    if (const auto status = initAllUserFileSystem(); status < 0)
        return {
            {logFailure(status,
                        "CExtensionManager::InstallExtensionForAll: initAllUserFileSystem() failed, status is %d!")},
            kEmptyHandle};

    AllUsersInstall pass;
    const InstallOrder order{packagePath, installSource, callback, /*isReinstall=*/false, &pass};
    InstallFindings findings;
    MoroStatus result;
    size_t successes = 0;
    const auto accounts = context().m_machineUsersInfo;
    for (const auto& account : accounts) {
        logDebug("Installing extension for machine user %s", account.m_userName.c_str());
        pass.user = account;
        pass.flags.isLastUser = &account == &accounts.back();
        result = InstallRoad::installExtension(order, findings);
        if (result.status == kSuccess && findings.type != ExtensionType::Hylo && findings.handle)
            takeOverOwnRecordOf(account, *findings.handle);
        sendInstallEvent(result);
        if (!concludePass(order, findings.type, result.status))
            return {result, findings.handle.value_or(kEmptyHandle)};
        successes += result.status == kSuccess;
    }
    std::cout << "Installation Successful for " << successes << " users out of " << accounts.size()
              << " for extension with file path = " << packagePath << std::endl;
    return {result, findings.handle.value_or(kEmptyHandle)};
}

KivoStatus removeExtensionForAll(const std::string& name, const KivoRemoveExtensionCallback* callback) {
    if (const auto status = initAllUserInfo(); status < 0)
        return logFailure(status, "CExtensionManager::removeExtensionForAll: initAllUserInfo() failed, status is %d!");
    if (const auto status = checkRemovableForAll(name); status < 0)
        return status;

    KivoStatus lastStatus = kSuccess;
    bool isRemovedAnywhere = false;
    const auto planted = plantedHomes(name);
    for (const auto& account : context().m_machineUsersInfo) {
        const bool isPlanted = std::ranges::count(planted, account.m_homeFolder) != 0;
        if (const auto handle = isPlanted ? std::optional(kEmptyHandle) : findHandle(account, name)) {
            lastStatus = removeFrom(account, *handle, name, CKivoUninstallCallback(callback), isPlanted);
            isRemovedAnywhere = isRemovedAnywhere || lastStatus >= 0;
        }
    }
    return isRemovedAnywhere ? kSuccess : lastStatus;
}

}  // namespace CORVANE_KIVO::AllUsersRoads

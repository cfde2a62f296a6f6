#include "manager/FolderLayout.h"

#include <iostream>
#include <utility>

#include "analytics/KivoAnalytics.h"
#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "files/Permissions.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "manager/FolderMaking.h"
#include "platform/Folders.h"
#include "privileged/HelperPlaces.h"

namespace CORVANE_KIVO::FolderLayout {
namespace {

constexpr char kStoreFolder[] = "/Corvane/MORO/ZENTU Store";
constexpr char kSharedStoreFolder[] = "/Corvane/MORO/ZENTU Store/Shared";

void initLumoConfigPath(const std::string& sharedData) {
    auto& state = context();
    state.m_lumoConfigFolderPath = sharedData + kConfigurationFolder + "/LumoConfig";
    state.m_localLumoConfigPath = state.m_lumoConfigFolderPath + '/' + kLumoConfigFileName;
}

void initZentuStorePaths(const std::string& sharedData, const std::string& userData) {
    auto& state = context();
    state.m_systemZentuStorePath = sharedData + kStoreFolder;
    state.m_systemSharedZentuStorePath = sharedData + kSharedStoreFolder;
    state.m_userZentuStorePath = userData + kStoreFolder;
    state.m_userSharedZentuStorePath = userData + kSharedStoreFolder;
}

void initUserTempFolderPath(const std::string& userData) {
    context().m_userTempFolderPath = userData + "/Corvane/MORO/Temp";
}

// The helper acts for an ordinary user only in the machine's package store and the folders that tokens name.
void initHelperPlaces(const std::string& sharedData) {
    auto& places = context().m_helperPlaces;
    places.libraryFolder = sharedData + "/Corvane/MORO";
    places.library = HelperPlaces::machineWide({context().m_systemZentuStorePath});
    places.tokens = HelperPlaces::machineWide(context().m_tokenManager.values());
}

KivoStatus createLumoConfigDir() {
    return provideFolder(
        context().m_lumoConfigFolderPath,
        "CExtensionManager::createLumoConfigPath: failed to create lumoconfig path \"%s\", status = %d!",
        "CExtensionManager::createLumoConfigPath isDirectory: A file with the same name as per machine "
        "shared zentu-store( %s ) exists!");
}

// A new folder is opened to all users, since each of them may refresh the configuration.
MoroStatus setUpLumoConfigFolder() {
    const auto& folder = context().m_lumoConfigFolderPath;
    const bool isNew = CFileOperation::exist(folder) < 0;
    if (const auto status = createLumoConfigDir(); status < 0)
        return {logFailure(status, "CExtensionManager::initFileSystem: createLumoConfigPath() failed, status = %d!")};
    if (!isNew)
        return {};
    auto opened = utils::CFileUtils::setLumoConfigNewDirPermission(folder, !context().m_isRunningAsRoot);
    if (opened.failed())
        logFailure(opened.status, "CExtensionManager::initFileSystem: setLumoConfigNewDirPermission() failed for "
                                  "lumoconfig directory, status = %d!");
    return opened;
}

MoroStatus createSystemZentuStore() {
    const auto& folder = context().m_systemZentuStorePath;
    if (CFileOperation::exist(folder) < 0)
        logTrace("CExtensionManager::createSystemZentuStore: create ZentuStore \"%s\"...", folder.c_str());
    return {provideFolder(folder,
                          "CExtensionManager::createSystemZentuStore: failed to create ZentuStore \"%s\", status = %d!",
                          "CExtensionManager::createSystemZentuStore: A file with the same name as per machine "
                          "zentu-store( %s ) exists!")};
}

MoroStatus createSystemSharedZentuStore() {
    return {provideFolder(context().m_systemSharedZentuStorePath,
                          "CExtensionManager::createSystemSharedZentuStore: Failed to create Zentu store shared path "
                          "\"%s\", status = %d!",
                          "CExtensionManager::createSystemSharedZentuStore: A file with the same name as per machine "
                          "shared zentu-store( %s ) exists!")};
}

MoroStatus createUserZentuStore() {
    if (context().m_isRunningAsRoot)
        return {};
    return {provideFolder(
        context().m_userZentuStorePath,
        "CExtensionManager::createUserZentuStore: failed to create temp path directories \"%s\"!",
        "CExtensionManager::createUserZentuStore: A file with the same name as per user zentu-store( %s ) exists!")};
}

MoroStatus createUserSharedZentuStore() {
    if (context().m_isRunningAsRoot)
        return {};
    return provideOwnFolder(
        context().m_userSharedZentuStorePath,
        "\"CExtensionManager::createUserSharedZentuStore: failed to per user SharedZentuStore path \"",
        "CExtensionManager::createUserSharedZentuStore: A file with the same name as per user shared "
        "zentu-store( %s ) exists!",
        {" Poco::Exception - ", kSmallErrorWording.other});
}

// A failure without a message of its own is given the name of its step.
MoroStatus createZentuStore() {
    static constexpr std::pair<const char*, MoroStatus (*)()> kSteps[] = {
        {"createSystemZentuStore", createSystemZentuStore},
        {"createSystemSharedZentuStore", createSystemSharedZentuStore},
        {"createUserZentuStore", createUserZentuStore},
        {"createUserSharedZentuStore", createUserSharedZentuStore},
    };
    for (const auto& [name, create] : kSteps) {
        if (auto result = create(); result.failed()) {
            logError("CExtensionManager::createZentuStore: %s() failed, status = %d!", name, result.status);
            if (result.message.empty())
                result.message = name;
            return result;
        }
    }
    return {};
}

KivoStatus createPerUserTempFolder() {
    if (context().m_isRunningAsRoot)
        return kSuccess;
    const auto& folder = context().m_userTempFolderPath;
    if (CFileOperation::exist(folder) < 0)
        logTrace("CExtensionManager::createPerUserTempFolder: create temp path \"%s\"...", folder.c_str());
    return provideFolder(
        folder, "CExtensionManager::createPerUserTempFolder: failed to create temp path directories \"%s\"!",
        "CExtensionManager::createPerUserTempFolder: A file with the same name as per user temp path( %s ) exists!",
        /*namesPath=*/false);
}

}  // namespace

Result<std::string> pathBelow(const char* token, const std::string& rest) {
    std::string folder;
    const auto status = context().getSharedTokenValue(token, folder);
    return {status, status < 0 ? "" : folder + rest};
}

KivoStatus initFileSystemPath() {
    const auto sharedData = pathBelow(kTokenSharedDataFolder);
    if (sharedData.failed())
        return logFailure(
            sharedData.status,
            "CExtensionManager::initFileSystemPath: getTokenValue() failed for shared data folder, status = %d!");
    initLumoConfigPath(sharedData.value);

    const auto userData = pathBelow(kTokenUserDataFolder);
    if (userData.failed())
        return logFailure(
            userData.status,
            "CExtensionManager::initFileSystemPath: getTokenValue() failed for user data folder, status = %d!");
    initZentuStorePaths(sharedData.value, userData.value);
    initUserTempFolderPath(userData.value);
    initHelperPlaces(sharedData.value);
    return kSuccess;
}

KivoStatus initFileSystem() {
    const auto sharedData = pathBelow(kTokenSharedDataFolder);
    if (sharedData.failed())
        return logFailure(
            sharedData.status,
            "CExtensionManager::initFileSystem: getTokenValue() failed for shared data folder, status = %d!");

    if (const auto status = utils::CFileUtils::createSystemMoroFolder(sharedData.value); status < 0) {
        logFailure(status, "CExtensionManager::initFileSystem: createSystemMoroFolder() failed, status = %d!");
        return createFileSystemAnalytics("SystemMoroFolder", {status});
    }
    if (const auto result = setUpLumoConfigFolder(); result.failed())
        return createFileSystemAnalytics("LumoConfigFolder", result);
    if (const auto result = createZentuStore(); result.failed()) {
        logFailure(result.status, "CExtensionManager::initFileSystem: createZentuStore() failed, status = %d!");
        return createFileSystemAnalytics("ZentuStoreFolder", result);
    }
    if (const auto status = createPerUserTempFolder(); status < 0) {
        logFailure(status, "CExtensionManager::initFileSystem: PerUserTempFolder() failed, status = %d!");
        return createFileSystemAnalytics("PerUserTempFolder", {status});
    }
    return kSuccess;
}

KivoStatus createLogPath() {
    const bool isRoot = context().m_isRunningAsRoot;
    const auto folder = pathBelow(isRoot ? kTokenSharedDataFolder : kTokenUserDataFolder, "/Corvane/MORO/Log");
    if (folder.failed()) {
        std::cout << "CExtensionManager::createLogPath: getTokenValue() "
                  << (isRoot ? "failed for shared data folder " : "for user data folder failed") << ", status = %d!"
                  << folder.status << std::endl;
        return folder.status;
    }
    context().m_logFolderPath = folder.value;

    constexpr char kInTheWay[] = "CExtensionManager::createLogPath: A file with the same name as the log path exists!";
    const auto status = provideOwnFolder(folder.value, "\"Failed to Create Logger Directories\"", kInTheWay).status;
    if (status == kErrFileInPlaceOfFolder)
        std::cout << kInTheWay << std::endl;
    return status;
}

KivoStatus createFileSystemAnalytics(const char* folderName, const MoroStatus& failure) {
    KivoAnalytics::sendCompleteFileSystemAnalytics(folderName, context().m_sessionId, "complete", failure);
    return failure.status;
}

Result<std::string> getConfigFolder() {
    return pathBelow(kTokenUserLibraryFolder, "/Preferences/Corvane/MORO");
}

std::string getStageEndPointPath() {
    const auto folder = pathBelow(kTokenSharedDataFolder, kConfigurationFolder);
    if (!folder.failed())
        return folder.value + "/StageRedirection";
    logFailure(folder.status, "CExtensionManager::getStageEndPointPath: getTokenValue() failed, status = %d!");
    return {};
}

Result<std::string> getUserName(bool fromProcessHome) {
    if (context().m_isSysteDBReadOnly)
        return {};
    const auto [status, home] = fromProcessHome
                                    ? Result<std::string>{kSuccess, standardFolder(platform::UserFolder::Home)}
                                    : pathBelow(kTokenUserHomeFolder);
    if (status < 0)
        return {logAndReturn(status, "CExtensionManager::getUserName: failed to get token value for USER_HOME_FOLDER")};

    const auto slash = home.size() < 2 ? std::string::npos : home.rfind('/', home.size() - 2);
    if (slash == std::string::npos)
        return {logAndReturn(kErrNoUserName, "CExtensionManager::getUserName: failed to get the user name from %s!",
                             home.c_str())};
    return {kSuccess, home.substr(slash + 1)};
}

}  // namespace CORVANE_KIVO::FolderLayout

#include "manager/StartUp.h"

#include <iostream>
#include <utility>

#include <Poco/Path.h>

#include "analytics/KivoAnalytics.h"
#include "database/KivoDBWrapper.h"
#include "files/FileOperation.h"
#include "foundation/Identity.h"
#include "foundation/LibraryContext.h"
#include "foundation/Locations.h"
#include "foundation/Log.h"
#include "foundation/Logger.h"
#include "foundation/ScopeExit.h"
#include "foundation/text/StringUtil.h"
#include "integrity/DbService.h"
#include "integrity/NetworkService.h"
#include "manager/BackEndChoice.h"
#include "manager/ExtensionManager.h"
#include "manager/FolderLayout.h"
#include "manager/Sources.h"
#include "manager/StateRoads.h"
#include "manager/migrations/DuplicateRepair.h"
#include "manager/migrations/MixedExtensions.h"
#include "manager/migrations/PendingWork.h"
#include "manager/migrations/Recovery.h"
#include "platform/System.h"
#include "privileged/ElevateClient.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO::StartUp {
namespace {

using Utils::CLogger;
using Utils::LoggerPriority;

// The message of the failure is its log line up to the status.
MoroStatus stop(KivoStatus status, const char* message,
                const char* beforeStatus = ", status = ", const char* end = "!") {
    logError("%s%s%d%s", message, beforeStatus, status, end);
    return {status, 0, message};
}

MoroStatus stopBeforeLog(KivoStatus status, const char* message) {
    std::cout << message << std::endl;
    return {status, 0, message};
}

void setSourceInfo(const std::string& name, const std::string& version) {
    if (name.empty() || version.empty())
        return;
    context().m_sourceName = name;
    context().m_sourceVersion = version;
}

bool isInstallerAgent() {
    return context().m_sourceName == kSourceInstallerAgent;
}

// Judged by the name of the home folder, which is how the installer agent tells for whom it works.
KivoStatus setIsRunningAsRoot() {
    const auto [status, name] = FolderLayout::getUserName(false);
    if (status < 0) {
        std::cout << "CExtensionManager::setIsRunningAsRoot: getTokenValue() for user data folder failed, status = %d!"
                  << status << std::endl;
        return status;
    }
    context().m_isRunningAsRoot = utils::CStringUtil::toLower(name) == "root";
    return kSuccess;
}

KivoStatus initLogger() {
    if (const auto status = FolderLayout::createLogPath(); status < 0) {
        std::cout << "CExtensionManager::initLogger: createLogPath() failed, status = %d!" << status << std::endl;
        return FolderLayout::createFileSystemAnalytics("LogFolder", {status});
    }
    const auto& folder = context().m_logFolderPath;
    CLogger::getInstance()->initialize(folder, context().m_sourceName);
    if (Poco::Path marker; Poco::Path::find(folder, "KivoCoreLibLog.YES", marker))
        CLogger::getInstance()->setLevel(LoggerPriority::Trace);
    return kSuccess;
}

void deleteTempFolders() {
    if (const auto folder = utils::CFileUtils::getSystemTempFolderPath(); !folder.failed())
        CFileOperation::deleteFile(folder.value + "KivoUpdateTemp");
}

void initAnalytics() {
    context().m_sessionId = CUtility::getRandomUuid();
    getAnalyticsInstance()->setSessionUuid(context().m_sessionId);
}

MoroStatus initProcess() {
    platform::returnLargeBlocksWhenFreed();
    context().m_tokenManager.init();
    if (isInstallerAgent()) {
        if (const auto status = setIsRunningAsRoot(); status < 0)
            return stopBeforeLog(status, "CExtensionManager::init: failed to setIsRunningAsRoot!");
    }
    if (const auto status = initLogger(); status < 0)
        return stopBeforeLog(status, "CExtensionManager::init: failed to init logger!");
    return {};
}

// These steps are logged in full whatever the level, and so is the tear-down after their failure.
MoroStatus initStorage() {
    logTrace("CExtensionManager::init: init file system...");
    const auto& logger = CLogger::getInstance();
    const auto level = logger->getLevel();
    logger->setLevel(LoggerPriority::Trace);

    deleteTempFolders();
    if (const auto status = FolderLayout::initFileSystemPath(); status < 0)
        return stop(status, "CExtensionManager::init: initFileSystemPath() failed");
    if (const auto status = FolderLayout::initFileSystem(); status < 0)
        return stop(status, "CExtensionManager::init: failed to init file system");

    logTrace("CExtensionManager::init: init database...");
    BackEndChoice::setIsProd();
    if (const auto result = manager().databaseSetUp().initDatabase(); result.failed()) {
        auto failure = stop(result.status, "CExtensionManager::init: initDatabase() failed");
        failure.subStatus = result.subStatus;
        return failure;
    }
    logger->setLevel(level);
    return {};
}

MoroStatus initProducts() {
    logTrace("CExtensionManager::init: create virtual product...");
    if (const auto status = DatabaseSetUp::createVirtualProduct(); status < 0)
        return stop(status, "CExtensionManager::init: createVirtualProduct() failed");

    logTrace("CExtensionManager::init: init product list...");
    const CScopedElevationType elevation(ElevationRequestTypes::StartUp);
    if (const auto status = manager().productSync().initProductList(); status < 0)
        return stop(status, "CExtensionManager::init: initProductList() failed", ", status is ");
    manager().preferences().updateConfigProperties();
    return {};
}

MoroStatus fillNewDatabases() {
    if (context().m_isRunningAsRoot && context().m_isNewSystemDB) {
        logTrace("CExtensionManager::init: insert Data to Empty DB...");
        if (const auto status = DatabaseSetUp::insertDataIntoEmptyDB(); status < 0)
            return stop(status, "CExtensionManager::init, insertDataIntoEmptyDB failed", " with status ", "");
    }
    auto& setUp = manager().databaseSetUp();
    if (std::exchange(setUp.m_scanFoldersForSystemDB, false))
        Recovery::updateDBFromFolder(true);
    if (std::exchange(setUp.m_scanFoldersForUserDB, false))
        Recovery::updateDBFromFolder(false);
    setUp.setIsDBOwnerRoot();
    return {};
}

// When that cannot be told they count as changed.
bool haveStoredProductsChanged() {
    bool mismatch = true;
    const auto status = database().isProdStateCounterMismatch(mismatch);
    if (status < 0)
        logWarning("CExtensionManager::init, isProdStateCounterMismatch failed with status %d", status);
    return status < 0 || mismatch;
}

// Yields the status of the migration; the other steps fail no start-up.
KivoStatus followStoredProducts() {
    const auto migrated = haveStoredProductsChanged() ? ProductSync::migrateExtensions() : kSuccess;
    if (migrated < 0)
        database().setUserProdStateCounter();
    else if (const auto status = ProductSync::copyProdStateCounter(); status < 0)
        logFailure(status, "CExtensionManager::refreshProductList: setUserProdStateCounter failed with status %d!");
    MixedExtensions::updateMixedPavoInUserDB();
    Recovery::recoverDisabledPlugins(false);
    return migrated;
}

MoroStatus updateDatabasesForAgent() {
    auto& session = manager().userSession();
    if (const auto status = session.initUser(true, false); status < 0)
        logError("CExtensionManager::init, failed for user %s having Sigra %d with status %d",
                 session.m_userName.c_str(), session.sigraGuidLength(), status);
    if (const auto status = PendingWork::updateDBIfRequired(); status < 0)
        return stop(status, "CExtensionManager::init, updateDBIfRequired failed", " with status ", "");
    return {};
}

void startServices() {
    const auto client = std::make_shared<CNetworkManager>(BackEndChoice::getPlexaHeadEndPoint());
    manager().networkManager() = client;
    auto& hashes = manager().hashManager() = {};
    hashes.addService(ServiceEnum::Database, std::make_shared<DbService>(manager().databaseManager()));
    hashes.addService(ServiceEnum::Network, std::make_shared<NetworkService>(client));

    if (BackEndChoice::canAccessInternet()) {
        logTrace("CExtensionManager::init: spawn a thread to download LumoConfig...");
        manager().downloadThread().start();
    }
}

KivoStatus initStorageForCustomHook() {
    deleteTempFolders();
    if (const auto status = FolderLayout::initFileSystemPath(); status < 0)
        return logFailure(status, "CExtensionManager::processMoroCHRequest: initFileSystemPath() failed, status = %d!");

    logTrace("CExtensionManager::processMoroCHRequest: init file system...");
    if (const auto status = FolderLayout::initFileSystem(); status < 0)
        return logFailure(status, "CExtensionManager::processMoroCHRequest: failed to init file system, status = %d!");

    logTrace("CExtensionManager::processMoroCHRequest: init database...");
    if (const auto status = manager().databaseSetUp().initDatabase().status; status < 0)
        return logFailure(status, "CExtensionManager::processMoroCHRequest: initDatabase() failed, status = %d!");
    return kSuccess;
}

KivoStatus storeVirtualProductForCustomHook() {
    if (context().m_isVirtualProductSaved)
        return kSuccess;
    logTrace("CExtensionManager::initDatabaseWrapper, Update CVirtualProduct table");
    const auto status = ProductSync::saveVirtualProduct();
    if (status < 0)
        logFailure(
            status,
            "CExtensionManager::initDatabaseWrapper: getVirtualProduct()->saveToDB failed for product status = %d!");
    return status;
}

}  // namespace

MoroStatus init(const std::string& sourceName, const std::string& sourceVersion, const std::string& sigraGuid,
                const KivoInitCallback* callbacks) {
    setSourceInfo(sourceName, sourceVersion);
    manager().userSession().m_sigraGuid = sigraGuid;
    manager().initCallback().setInitCallback(callbacks);

    for (const auto step : {initProcess, initStorage, initProducts, fillNewDatabases}) {
        if (auto result = step(); result.failed())
            return result;
    }
    KivoStatus migrated = kSuccess;
    if (!isInstallerAgent())
        migrated = followStoredProducts();
    else if (auto result = updateDatabasesForAgent(); result.failed())
        return result;
    startServices();

    context().m_isNewSystemDB = false;
    CKivoElevateClient::getInstance().setElevationType(ElevationRequestTypes::AfterStartUp);
    logTrace("CExtensionManager::init: initialization is done!");
    return {migrated};
}

void initMoroCHWrapper(const KivoInitCallback* callbacks) {
    manager().initCallback().setInitCallback(callbacks);
    initAnalytics();
}

KivoStatus processMoroCHRequest() {
    auto& state = context();
    state.m_isRunningAsRoot = state.m_isSysteDBReadOnly = true;
    const ScopeExit endHook([&] { state.m_isRunningAsRoot = state.m_isSysteDBReadOnly = false; });
    state.m_sourceName = kSourceCustomHook;
    state.m_tokenManager.init();
    if (const auto status = initLogger(); status < 0) {
        std::cout << "CExtensionManager::processMoroCHRequest: failed to init logger!, status = " << status
                  << std::endl;
        return status;
    }
    CLogger::getInstance()->setLevel(LoggerPriority::Trace);

    if (const auto status = initStorageForCustomHook(); status < 0)
        return status;
    if (const auto status = DatabaseSetUp::createVirtualProduct(); status < 0)
        return logFailure(status,
                          "CExtensionManager::processMoroCHRequest:: createVirtualProduct() failed, status = %d!");
    const auto virtualProductStatus = storeVirtualProductForCustomHook();
    if (catalogue().m_productList.empty()) {
        if (const auto status = manager().productSync().initProductList(); status < 0)
            return logFailure(status,
                              "CExtensionManager::processMoroCHRequest: initProductList() failed, status is %d!");
    }
    if (const auto status = DatabaseSetUp::completeProductRows(); status < 0)
        return status;
    Recovery::recoverDisabledPlugins(true);
    const ProductManager products(catalogue().m_productList);
    RemoveDuplicateHylo(*manager().databaseManager(), products, true, true).fix();
    // A repair that a kill cut short left records that its lists do not follow yet.
    StateRoads::reconcilePluginsInfoFiles(catalogue().m_productList, UpdatePluginsInfoFileReason::DuplicateRepair);
    return virtualProductStatus;
}

}  // namespace CORVANE_KIVO::StartUp

#include "manager/DatabaseSetUp.h"

#include <algorithm>

#include <Poco/File.h>

#include "analytics/DatabaseEvents.h"
#include "database/KivoDBWrapper.h"
#include "files/FileOperation.h"
#include "files/Permissions.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "manager/ExtensionManager.h"
#include "manager/FolderLayout.h"
#include "manager/FolderMaking.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {
namespace {

using FolderLayout::createFileSystemAnalytics;

constexpr char kDBFolderInTheWay[] =
    "CExtensionManager::createDBDir: A file with the same name as db path( %s ) exists!";

KivoStatus setPaths(DbType type) {
    const bool isSystem = type == DbType::System;
    const auto folder = FolderLayout::pathBelow(isSystem ? kTokenSharedDataFolder : kTokenUserDataFolder,
                                                FolderLayout::kDatabaseFolder);
    if (folder.failed())
        return folder.status;
    auto& state = context();
    (isSystem ? state.m_systemDBFolderPath : state.m_userDBFolderPath) = folder.value;
    (isSystem ? state.m_systemDBFilePath : state.m_userDBFilePath) =
        folder.value + '/' + CUtility::getDBTypeString(type);
    return kSuccess;
}

KivoStatus reportMissingPath(DbType type, const std::string& database, KivoStatus status) {
    logError("CExtensionManager::initDBPath: getTokenValue() failed for %s, status = %d!", database.c_str(), status);
    createDBAnalytics(type, "createDB",
                      {status, 0, "CExtensionManager::initDBPath, getTokenValue() failed for " + database});
    return status;
}

KivoStatus initDBPath() {
    if (const auto status = setPaths(DbType::System); status < 0)
        return reportMissingPath(DbType::System, "system DB", status);
    if (context().m_isRunningAsRoot)
        return kSuccess;
    if (const auto status = setPaths(DbType::User); status < 0)
        return reportMissingPath(DbType::User, "User DB", status);
    logDebug("Directory locations : %s %s", context().m_systemDBFilePath.c_str(), context().m_userDBFilePath.c_str());
    return kSuccess;
}

KivoStatus createUserDBDir(const char* where, const char* inTheWay) {
    const auto status = provideOwnFolder(context().m_userDBFolderPath, where, inTheWay).status;
    if (status != kErrFileInPlaceOfFolder)
        return status;
    addReturnData(kReturnSourcePath, context().m_userDBFilePath);
    return createFileSystemAnalytics("UserDBFolder", {status});
}

KivoStatus createDBDir() {
    const auto status = provideFolder(
        context().m_systemDBFolderPath,
        "CExtensionManager::createDBDir: failed to create system DB folder \"%s\", status = %d!", kDBFolderInTheWay);
    if (status < 0)
        return createFileSystemAnalytics("SystemDBFolder", {status});
    if (context().m_isRunningAsRoot)
        return kSuccess;
    return createUserDBDir("\"CExtensionManager::createDBDir: A file with the same name as user db path \"",
                           kDBFolderInTheWay);
}

KivoStatus createEmptyFile(DbType type, const std::string& path, const char* where, const ExceptionWording& wording) {
    const auto create = [&] {
        auto status = kSuccess;
        if (!Poco::File(path).createFile())
            status = logAndReturn(kErrCreateFileFailed, "CExtensionManager::createDBFile: filecreation failed!");
        createDBAnalytics(type, "completeDBCreation", {status});
        return status;
    };
    return catchAndLog(where, kErrCreateFileFailed, create, wording);
}

// Yields whether the file is new.
Result<bool> createUserDbFile(const std::string& path) {
    if (CFileOperation::exist(path) >= 0) {
        logDebug("CExtensionManager::createDBFile::createUserDbFile,User DB file already exists at %s", path.c_str());
        return {};
    }
    logDebug("CExtensionManager::createDBFile::createUserDbFile, Create User DB file at %s", path.c_str());
    const auto status = createEmptyFile(DbType::User, path, "\"CExtensionManager::createDBPath: Create User DB file \"",
                                        kSmallErrorWording);
    return {status, status >= 0};
}

MoroStatus setMoroSysNewDBPermissionWrapper(const std::string& path) {
    const auto result = utils::CFileUtils::setMoroSysNewDBPermission(path);
    if (!result.failed()) {
        sendPermissionChangeAnalytics(CUtility::getDBTypeString(DbType::System), result);
        return {};
    }
    const std::string step = "CExtensionManager::init: setMoroSysNewDBPermissionWrapper() failed for system DB";
    logError("%s, status = %d!", step.c_str(), result.status);
    const auto message = step + " with status " + std::to_string(result.status);
    createDBAnalytics(DbType::System, "complete", {kErrSetModeFailed, 0, message});
    return {result.status, 0, message};
}

MoroStatus failureOf(const char* step, const MoroStatus& result) {
    const auto message = std::string("CExtensionManager::initDatabase: ") + step + "() failed";
    logError("%s, status = %d!", message.c_str(), result.status);
    return {result.status, result.subStatus, message};
}

}  // namespace

MoroStatus DatabaseSetUp::initDatabase() {
    if (const auto status = initDBPath(); status < 0)
        return failureOf("findDBPath", {status});
    if (const auto status = createDBDir(); status < 0)
        return failureOf("createDBPath", {status});
    if (const auto result = createDBFile(); result.failed())
        return failureOf("createDBFile", result);
    database().setExtensionDBSession(!database().isOpen(DbType::User));
    return {};
}

MoroStatus DatabaseSetUp::createDBFile() {
    const auto& state = context();
    if (!state.m_isSysteDBReadOnly) {
        if (const auto status = manager().localLumoConfig().updateLumoConfigFromCode(); status < 0)
            return {
                logFailure(status, "CExtensionManager::createDBFile:updateLumoConfigFromCode() failed, status = %d!")};
    }
    if (auto result = createSystemDbFile(); result.failed())
        return result;

    const auto userFile = state.m_isRunningAsRoot ? Result<bool>() : createUserDbFile(state.m_userDBFilePath);
    if (userFile.failed()) {
        MoroStatus failure{userFile.status, 0, "Create User DB file failed"};
        createDBAnalytics(DbType::User, "complete", failure);
        return failure;
    }
    m_scanFoldersForUserDB = userFile.value;
    return database().startup(state.m_systemDBFilePath, state.m_userDBFilePath);
}

MoroStatus DatabaseSetUp::createSystemDbFile() {
    const auto& path = context().m_systemDBFilePath;
    if (CFileOperation::exist(path) >= 0) {
        logDebug("System DB file already exists at %s", path.c_str());
        return {};
    }
    if (!context().m_isSysteDBReadOnly) {
        logError("CExtensionManager::createDBDir: system DB file at %s does not exist!", path.c_str());
        return {createFileSystemAnalytics("SystemDBFolder", {kErrSystemDBMissing})};
    }

    logTrace("CreateDBFile, Create System DB file at location %s and set m_isSysteDBReadOnly is false", path.c_str());
    const auto status = createEmptyFile(DbType::System, path, "CExtensionManager::createDBPath: Create System DB file",
                                        kCapitalErrorWording);
    if (status < 0)
        return {status};
    m_scanFoldersForSystemDB = true;
    return setMoroSysNewDBPermissionWrapper(path);
}

KivoStatus DatabaseSetUp::createUserDBAndSession() {
    if (const auto status = setPaths(DbType::User); status < 0)
        return logFailure(
            status, "CExtensionManager::createUserDBAndSession: getTokenValue() failed for User DB, status = %d!");
    const auto status = createUserDBDir(
        "\"CExtensionManager::createUserDBAndSession: A file with the same name as user db path \"",
        "CExtensionManager::createUserDBAndSession: A file with the same name as db path( %s ) exists!");
    if (status < 0)
        return status;
    const auto& path = context().m_userDBFilePath;
    const auto file = createUserDbFile(path);
    return file.failed() ? file.status : database().connectUserDBSession(path);
}

KivoStatus DatabaseSetUp::createVirtualProduct() {
    auto& product = catalogue().m_pVirtualProduct;
    product = std::make_shared<CVirtualProduct>();
    logTrace("CExtensionManager::createVirtualProduct: init virtual product...");
    const auto status = product->init();
    if (status < 0)
        logFailure(status, "CExtensionManager::createVirtualProduct: init() failed for virtual product, status = %d!");
    return status;
}

KivoStatus DatabaseSetUp::insertDataIntoEmptyDB() {
    if (const auto status = ProductSync::saveVirtualProduct(); status < 0)
        return logFailure(
            status,
            "CExtensionManager::insertDataIntoEmptyDB, m_pVirtualProduct->saveToDB failed for product status = %d!");
    if (const auto status = manager().productSync().removeUninstalledProduct(); status < 0)
        return logFailure(status,
                          "CExtensionManager::insertDataIntoEmptyDB: removeUninstalledProduct() failed, status is %d!");
    const auto status = ProductSync::saveNonTarnFileTypeToDB();
    if (status < 0)
        logFailure(status, "CExtensionManager::insertDataIntoEmptyDB,saveNonTarnFileTypeToDB failed with status %d");
    return status;
}

// A product that the set-up found missing from the table was left for a process that may write it, which this one is.
// The file types are stored only where the table lacks some of those that the catalogue gives.
KivoStatus DatabaseSetUp::completeProductRows() {
    auto& state = context();
    if (!state.m_isProductTableUpToDate) {
        for (const auto& product : catalogue().m_productList) {
            if (const auto status = product->updateProductInfoinDB(); status < 0)
                return logFailure(status,
                                  "DatabaseSetUp::completeProductRows: a product cannot be stored, status = %d");
        }
        state.m_isProductTableUpToDate = true;
    }
    NonTarnFileTypes stored;
    if (const auto status = database().readNonTarnFileType(stored); status < 0)
        return logFailure(status, "DatabaseSetUp::completeProductRows: the file types cannot be read, status = %d");
    const bool isStored = std::ranges::all_of(catalogue().m_nonTarnFileTypes, [&](const auto& type) {
        const auto found = stored.find(type.first);
        return found != stored.end() && std::ranges::all_of(type.second, [&](const KivoNonTarnInfo& taker) {
                   return std::ranges::find(found->second, taker) != found->second.end();
               });
    });
    return isStored ? kSuccess : ProductSync::saveNonTarnFileTypeToDB();
}

KivoStatus DatabaseSetUp::setIsDBOwnerRoot() {
    const auto [status, isRoot] = utils::CFileUtils::isFileOwnerRoot(context().m_systemDBFilePath);
    m_isDBOwnerRoot = status >= 0 && isRoot;
    if (status < 0)
        return logAndReturn(kErrFailed, "CExtensionManager::setIsDBOwnerRoot failed with status for system : %d ",
                            status);
    logDebug("CExtensionManager::setIsDBOwnerRoot(), isRoot : %d", isRoot);
    return kSuccess;
}

}  // namespace CORVANE_KIVO

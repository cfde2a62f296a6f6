// Where a product's Hylo plug-ins, their data and their list lie.
#include "database/KivoDBWrapper.h"
#include "files/FileOperation.h"
#include "files/HyloUtils.h"
#include "foundation/LibraryContext.h"
#include "foundation/Locations.h"
#include "foundation/Log.h"
#include "foundation/text/Paths.h"
#include "foundation/text/Texts.h"
#include "foundation/text/Versions.h"
#include "products/Product.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {
namespace {

namespace CHyloUtils = utils::CHyloUtils;

constexpr char kPluginsInfoFolder[] = "HYLO/PluginsInfo/v1";

Result<std::string> inCorvaneFolder(bool perMachine, const char* relativePath) {
    Result<std::string> folder;
    if (perMachine) {
        folder = utils::CFileUtils::getSystemCorvaneFolderPath();
    } else {
        folder.status = context().getSharedTokenValue(kTokenUserDataFolder, folder.value);
        folder.value = folder.value + '/' + kCorvaneFolder;
    }
    if (folder.failed())
        return {folder.status};
    return {kSuccess, folder.value + '/' + relativePath};
}

Result<std::string> forHome(const CProduct& product, std::string path, const std::string& userHome) {
    KivoStatus status = kSuccess;
    if (userHome.empty())
        status = product.replaceUserHomeFolderWithValue(path);
    else
        CUtility::stringReplace(path, kTokenUserHomeFolder, userHome);
    return {status, std::move(path)};
}

Result<std::string> invalidPath(const char* operation, const char* what, const std::string& text) {
    return {logAndReturn(kErrInvalidPath, "CProduct::%s: invalid %s \"%s\"!", operation, what, text.c_str())};
}

// The storage folder of a host of the common folder. `operation` is for the log.
Result<std::string> storageFolderOf(const CProduct& product, const std::string& userDataFolder, const char* operation) {
    const auto sapCode = product.getSAPCode();
    if (userDataFolder.empty())
        return invalidPath(operation, "data folder", userDataFolder);
    if (CUtility::hasDotDotComponent(sapCode))
        return invalidPath(operation, "SAP code", sapCode);

    auto folder = CHyloUtils::getPluginStoragePath(userDataFolder) + '/' + sapCode;
    if (!CHyloUtils::isOrvoFamily(sapCode))
        folder += '/' + CUtility::getMajorVersion(product.m_version);
    return {kSuccess, folder};
}

}  // namespace

Result<std::string> CProduct::createHyloCommonInstallPath(bool perMachine) {
    auto folder = inCorvaneFolder(perMachine, kHyloCommonPluginFolder);
    if (folder.failed()) {
        logError("CProduct::createHyloCommonInstallPath: %s() failed, status = %d!",
                 perMachine ? "getSystemCorvaneFolderPath" : "getSharedTokenValue", folder.status);
    }
    return folder;
}

Result<std::string> CProduct::createHyloInstallPathRoot(const std::string& userHome) const {
    return forHome(*this, m_hyloPluginInstallFolder, userHome);
}

Result<std::string> CProduct::createExtensionFolderPath(bool perMachine) const {
    return doesSupportCommonHylo() ? createHyloCommonInstallPath(perMachine) : createHyloInstallPathRoot("");
}

std::string CProduct::getHyloPluginInstallFolderAbsolutePath() const {
    return createHyloInstallPathRoot("").value;
}

KivoStatus CProduct::replaceUserHomeFolderWithValue(std::string& path) const {
    std::string home;
    if (const auto status = getTokenValue(kTokenUserHomeFolder, home); status < 0)
        return logFailure(status, "CProduct::replaceUserHomeFolderWithValue: getTokenValue() failed, status = %d!");
    CUtility::stringReplace(path, kTokenUserHomeFolder, home);
    return kSuccess;
}

Result<std::string> CProduct::getHyloPluginDataFolder(const std::string& pluginId, const std::string& userHome) const {
    constexpr char kOperation[] = "getHyloPluginDataFolder";
    if (!CUtility::isPlainName(pluginId))
        return invalidPath(kOperation, "plugin id", pluginId);
    if (!doesSupportCommonHylo()) {
        return m_hyloPluginDataFolder.empty() ? invalidPath(kOperation, "data folder", m_hyloPluginDataFolder)
                                              : forHome(*this, m_hyloPluginDataFolder, userHome);
    }

    std::string userDataFolder;
    if (const auto status = context().getSharedTokenValue(kTokenUserDataFolder, userDataFolder); status < 0)
        return {logFailure(status, "CProduct::getHyloPluginDataFolder: getSharedTokenValue() failed, status = %d!")};
    const auto [status, storage] = storageFolderOf(*this, userDataFolder, kOperation);
    if (status < 0)
        return {status};
    return {kSuccess, CHyloUtils::getPluginDataPathByPluginId(storage, pluginId)};
}

KivoStatus CProduct::removeAllPluginsStorageData(const std::string& userDataFolder) const {
    if (!doesSupportCommonHylo())
        return kSuccess;
    const auto storage = storageFolderOf(*this, userDataFolder, "removeAllPluginsStorageData");
    if (storage.failed())
        return storage.status;

    const auto status = CFileOperation::deleteFileIfExist(CHyloUtils::getPluginDataRoot(storage.value));
    if (status < 0) {
        logError("CProduct::removeAllPluginsStorageData: deleteFileIfExist() failed for product %s, status = %d!",
                 m_name.c_str(), status);
    }
    return status;
}

std::string CProduct::createPluginFolderPath(const std::string& path, int extId) {
    for (const auto& host : catalogue().m_productList) {
        if (!CHyloUtils::isOrvoFamily(host->getSAPCode()) || database().isExtProductMapExists(extId, host->m_id) < 0)
            continue;
        auto folder =
            host->doesSupportCommonHylo() ? createHyloCommonInstallPath(false).value : host->m_hyloPluginInstallFolder;
        return folder.append("/").append(path);
    }
    return path;
}

Result<std::string> CProduct::getPluginsInfoPath(bool perMachine) {
    auto folder = inCorvaneFolder(perMachine, kPluginsInfoFolder);
    if (folder.failed()) {
        logError("CProduct::getPluginsInfoPath: %s, status = %d!",
                 perMachine ? "getSystemCorvaneFolderPath() failed in Valk" : "getSharedTokenValue() failed in PMP",
                 folder.status);
    }
    return folder;
}

}  // namespace CORVANE_KIVO

// Product-level operations that move plug-in files and records.
#include <algorithm>
#include <set>

#include "database/KivoDBWrapper.h"
#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/text/StringUtil.h"
#include "foundation/text/Texts.h"
#include "products/Product.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {
namespace {

constexpr char kSetAsideFolder[] = "REMOVED_ORLENN";

std::vector<std::string> descriptorsIn(const std::string& folder) {
    if (CFileOperation::exist(folder) < 0)
        return {};
    auto files = utils::CFileUtils::getDirectoryFiles(folder);
    std::erase_if(files, [](const std::string& file) { return !utils::CStringUtil::toLower(file).ends_with(".pavo"); });
    std::ranges::sort(files);
    return files;
}

// An extension that is not installed is stored as the id of the empty handle.
int idOfRequired(const std::string& name) {
    int extId = 0;
    const auto status = database().getExtensionHandle(name, extId);
    if (status >= 0)
        return extId;
    logError("CProduct::buildUpDependencyForPreinstalledExtension: getExtensionHandle() failed for extension %s, "
             "status = %d!",
             name.c_str(), status);
    return kEmptyHandle.extID;
}

KivoStatus copyOver(const std::string& source, const std::string& destination) {
    auto status = CFileOperation::makeDirectory(destination);
    if (status >= 0)
        status = CFileOperation::copyFile(source, destination, true);
    if (status < 0) {
        logError("CProduct::copyPluginFilesAllUserLocations: failed to copy \"%s\" to \"%s\", status = %d!",
                 source.c_str(), destination.c_str(), status);
    } else {
        logDebug("CProduct::copyPluginFilesAllUserLocations: copied \"%s\" to \"%s\"", source.c_str(),
                 destination.c_str());
    }
    return status;
}

KivoStatus disableForProduct(const std::string& pluginId, int productId) {
    logTrace("CProduct::disableExtensionByExtId: disable plugin with id %s for product %d ", pluginId.c_str(),
             productId);
    int extId = 0;
    auto status = database().getExtensionHandleByPavoIdAndProductId(pluginId, productId, extId);
    if (status >= 0) {
        const auto disabled = CUtility::getExtensionStateString(ExtensionState::Disabled);
        status = database().updateExtProductState(extId, disabled, productId);
    }
    if (status < 0) {
        logError("CProduct::disableExtensionByExtId: failed for plugin %s and product %d, status = %d!",
                 pluginId.c_str(), productId, status);
    }
    return status;
}

}  // namespace

KivoStatus CProduct::processForRefreshDB(const std::string& folder) {
    if (!context().m_isNewSystemDB)
        return kSuccess;
    KivoStatus status = kSuccess;
    for (const auto& source : descriptorsIn(folder + '/' + kSetAsideFolder)) {
        const auto destination = folder + '/' + utils::CFileUtils::getFileName(source);
        status = CFileOperation::moveFile(source, destination);
        if (status < 0) {
            logError("CProduct::processForRefreshDB: moveFile() failed to move \"%s\" to \"%s\", status = %d!",
                     source.c_str(), destination.c_str(), status);
        }
    }
    return status;
}

KivoStatus CProduct::buildUpDependencyForPreinstalledExtension(int extId) {
    const auto failed = [&](const char* step, KivoStatus status) {
        logError("CProduct::buildUpDependencyForPreinstalledExtension: %s() failed for extId %d, status = %d!", step,
                 extId, status);
        return status;
    };
    std::vector<std::string> names;
    if (const auto status = database().getDependencyInfo(extId, names); status < 0)
        return failed("getDependencyInfo", status);
    if (const auto status = database().deleteExtDependency(extId); status < 0)
        return failed("deleteExtDependency", status);

    std::set<int> requiredIds;
    for (const auto& name : names)
        requiredIds.insert(idOfRequired(name));

    KivoStatus result = kSuccess;
    for (const int requiredId : requiredIds) {
        if (const auto status = database().saveExtDependency(extId, requiredId); status < 0)
            result = failed("saveExtDependency", status);
    }
    return result;
}

KivoStatus CProduct::copyPluginFilesAllUserLocations(const std::string& source,
                                                     const std::string& destinationTemplate) {
    bool isAnyCopied = false;
    KivoStatus status = kSuccess;
    for (const auto& user : context().m_machineUsersInfo) {
        auto destination = destinationTemplate;
        CUtility::stringReplace(destination, kTokenUserHomeFolder, user.m_homeFolder);
        if (destination == source)
            continue;
        status = copyOver(source, destination);
        isAnyCopied |= status >= 0;
    }
    return isAnyCopied ? status : kErrCopyFailed;
}

KivoStatus CProduct::removePluginFilesForEachProduct(const std::string& path) {
    auto status = CFileOperation::exist(path);
    if (status == kErrPathNotFound)
        return status;
    if (status >= 0)
        status = CFileOperation::deleteFile(path);
    if (status < 0)
        logError("CProduct::removePluginFilesForEachProduct: failed for \"%s\", status = %d!", path.c_str(), status);
    return status;
}

KivoStatus disableExtensionByExtId(const std::string& pluginId) {
    KivoStatus status = kSuccess;
    for (const auto& product : catalogue().m_productList)
        status = disableForProduct(pluginId, product->m_id);
    return status;
}

}  // namespace CORVANE_KIVO

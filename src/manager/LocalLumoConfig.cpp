#include "manager/LocalLumoConfig.h"

#include <sys/stat.h>

#include <utility>

#include "analytics/KivoAnalytics.h"
#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "files/Permissions.h"
#include "foundation/LibraryContext.h"
#include "foundation/Locations.h"
#include "foundation/Log.h"
#include "foundation/PlatformUtils.h"
#include "foundation/text/Versions.h"
#include "manager/FolderLayout.h"
#include "platform/FileDescriptor.h"
#include "products/config/LumoConfigQueries.h"

namespace CORVANE_KIVO {
namespace {

constexpr char kNewPlace[] = "newLumoConfig";
constexpr char kOldPlace[] = "oldLumoConfig";

KivoStatus report(const char* place, KivoStatus status, const std::string& description = {}) {
    KivoAnalytics::sendLumoUpdateAnalytics(place, context().m_sessionId, status, description);
    return status;
}

Result<std::string> shippedContent() {
    const auto path = utils::CFileUtils::getLibraryLumoConfigPath();
    logTrace("CExtensionManager::updateLumoConfigFromCode: LumoConfig path is %s", path.c_str());
    if (CFileOperation::exist(path) < 0)
        logError("CExtensionManager::updateLumoConfigFromCode: Can not find LumoConfig");
    else if (auto content = utils::CFileUtils::fileNameToContent(path); content.empty())
        logError("CExtensionManager::updateLumoConfigFromCode: Can not read LumoConfig");
    else
        return {kSuccess, std::move(content)};

    auto builtIn = utils::CFileUtils::getLumoConfigContent();
    if (builtIn.failed())
        logFailure(builtIn.status, "CExtensionManager::CLumoConfigLoader::getContent() failed, status = %d!");
    return builtIn;
}

// Deletes a local copy that is older than `content`. True when there is none afterwards.
bool makeWayFor(const std::string& content, const std::string& path) {
    if (CFileOperation::exist(path) < 0)
        return true;
    logTrace("CExtensionManager::updateLumoConfigFromCode: local LumoConfig.xml exists.");
    const auto shipped = CUtility::parseLumoConfigVersion(content, false);
    const auto local = CUtility::parseLumoConfigVersion(path, true);
    if (CUtility::compareVersion(shipped, local) <= 0) {
        logTrace("CExtensionManager::updateLumoConfigFromCode: LumoConfig ver in the code is %s which is <= "
                 "LumoConfig's ver %s in local file, keep the local LumoConfig.",
                 shipped.c_str(), local.c_str());
        return false;
    }
    logTrace("CExtensionManager::updateLumoConfigFromCode: LumoConfig ver in the code is %s which is > LumoConfig's "
             "ver %s in local file, remove the local LumoConfig...",
             shipped.c_str(), local.c_str());
    return CFileOperation::deleteFile(path) >= 0;
}

KivoStatus writeLocalCopy(const std::string& content, const std::string& path) {
    logTrace("CExtensionManager::updateLumoConfigFromCode: local LumoConfig.xml does NOT exist, load LumoConfig in "
             "the code...");
    // Anyone may put a link or a second name into this folder, so nothing is opened that is there already and the
    // file is opened to all before its name is let go.
    if (platform::writeNewFile(path, content, ACCESSPERMS))
        return report(kNewPlace, kSuccess);

    const auto reason = utils::CPlatformUtils::GetLastSystemApiErrorString(-1) + ": " + path;
    logError("CExtensionManager::updateLumoConfigFromCode: generate LumoConfig.xml failed, Poco::Exception : %s",
             reason.c_str());
    return report(kNewPlace, kErrLumoConfigWriteFailed, reason);
}

KivoStatus createOldLumoConfigFile(const std::string& content) {
    const auto folder = FolderLayout::pathBelow(kTokenSharedDataFolder, FolderLayout::kConfigurationFolder);
    if (folder.failed())
        return logFailure(folder.status,
                          "CExtensionManager::createOldLumoConfigFile: getTokenValue() failed, status = %d!");
    const auto path = folder.value + '/' + FolderLayout::kLumoConfigFileName;
    if (const auto status = utils::CFileUtils::writeContentToFile(path, content); status < 0)
        return logFailure(status,
                          "CExtensionManager::createOldLumoConfigFile: writeContentToFile() failed, status is %d!");
    const auto status = utils::CFileUtils::grantFullAccessToAllUsers(path, false).status;
    if (status < 0)
        logFailure(status, "CExtensionManager::createOldLumoConfigFile: makeWritableForAllUsers failed, status is %d!");
    return status;
}

void writeOldPlaceCopy(const std::string& content) {
    const auto status = createOldLumoConfigFile(content);
    if (status < 0)
        logFailure(
            status,
            "CExtensionManager::createOldLumoConfigFile: generate LumoConfig.xml at old location failed status = %d");
    report(kOldPlace, status, status < 0 ? "Old  Kivoconfig updation failed" : "");
}

}  // namespace

KivoStatus LocalLumoConfig::updateLumoConfigFromCode() {
    logTrace("CExtensionManager::updateLumoConfigFromCode");
    const auto shipped = shippedContent();
    if (shipped.failed())
        return shipped.status;

    const auto& path = context().m_localLumoConfigPath;
    const auto status = makeWayFor(shipped.value, path) ? writeLocalCopy(shipped.value, path) : kSuccess;
    if (context().m_isSysteDBReadOnly && !std::exchange(m_isOldPlaceWritten, true))
        writeOldPlaceCopy(shipped.value);
    return status;
}

bool LocalLumoConfig::checkProductForMigrationOnUpdate(const std::string& sapCode) {
    return CUtility::parseLumoConfigProductsForMigration(context().m_localLumoConfigPath, sapCode);
}

}  // namespace CORVANE_KIVO

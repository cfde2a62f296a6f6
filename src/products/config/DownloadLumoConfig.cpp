#include "products/config/DownloadLumoConfig.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include <Poco/Exception.h>

#include "KivoSettings.h"
#include "analytics/KivoAnalytics.h"
#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "files/Permissions.h"
#include "foundation/Exceptions.h"
#include "foundation/Identity.h"
#include "foundation/LibraryContext.h"
#include "foundation/LibraryMutex.h"
#include "foundation/Locations.h"
#include "foundation/Log.h"
#include "foundation/ScopeExit.h"
#include "foundation/text/Versions.h"
#include "integrity/HashValidator.h"
#include "network/SecureDownload.h"
#include "platform/FileDescriptor.h"
#include "platform/HttpTransport.h"
#include "platform/PathWalk.h"
#include "platform/System.h"
#include "privileged/ElevateClient.h"
#include "products/config/LumoConfigQueries.h"

namespace CORVANE_KIVO {
namespace {

// Newer than any local copy, so that a file whose version cannot be learnt is downloaded anyway.
constexpr char kUnknownVersion[] = "2147483647";

constexpr std::string_view kEndMarker = "<!-- Tesmar -->";
constexpr size_t kShortestConfiguration = 28;
constexpr std::chrono::milliseconds kTurnCheckInterval{5};

const char* wordingOf(const CaughtException& caught) {
    if (caught.isPoco())
        return "Poco::Exception : ";
    return caught.kind == CaughtException::Kind::Standard ? "std::exception : " : "Unknown Exception! Last Error : ";
}

// Where the process may write in the folder, the staged copy is made and opened to all through its own descriptor,
// since anyone may swap another name in beside it; elsewhere the helper makes it.
KivoStatus stage(const std::string& source, const std::string& content, const std::string& staged) {
    if (platform::writeNewFile(staged, content, ACCESSPERMS))
        return kSuccess;
    if (errno != EACCES && errno != EPERM)
        return logFailure(kErrCopyFailed, "CDownloadLumoConfig::copyLumoConfig: copyFile() failed, status = %d");
    if (const auto status = CFileOperation::copyFile(source, staged, true); status < 0)
        return logFailure(status, "CDownloadLumoConfig::copyLumoConfig: copyFile() failed, status = %d");
    const auto result = utils::CFileUtils::grantFullAccessToAllUsers(staged, !context().m_isRunningAsRoot);
    if (result.failed())
        return logFailure(result.status,
                          "CDownloadLumoConfig::copyLumoConfig: grantFullAccessToAllUsers() failed, status = %d");
    return kSuccess;
}

// The local copy is whole at every moment, and open to all as soon as it is there. It is staged under a draft's name,
// so that what a killed copy left beside it goes with the next copy.
KivoStatus replaceWithCopy(const std::string& source, const std::string& content, const std::string& destination) {
    const auto folder = destination.substr(0, destination.rfind('/'));
    platform::removeDraftsOfEndedProcesses(folder);
    const auto staged = folder + '/' + platform::draftName();
    const ScopeExit discard([&] { CFileOperation::deleteFileIfExist(staged); });
    if (const auto status = stage(source, content, staged); status < 0)
        return status;
    platform::checkpoint("configuration-staged");
    const auto result = utils::CFileUtils::renameFileWithElevationWrapper(staged, destination);
    return result.failed()
               ? logFailure(result.status, "CDownloadLumoConfig::copyLumoConfig: copyFile() failed, status = %d")
               : kSuccess;
}

}  // namespace

CDownloadLumoConfig::CDownloadLumoConfig()
    : m_isProd(context().m_isProd), m_localPath(context().m_localLumoConfigPath) {}

void CDownloadLumoConfig::run(const std::stop_token& stop) noexcept {
    m_stop = stop;
    try {
        refresh();
    } catch (...) {
        logException("CDownloadLumoConfig::run");
    }
}

void CDownloadLumoConfig::refresh() {
    const auto [versionResult, version] = publishedVersion();
    std::string localVersion;
    if (!isNewerThanLocal(version, localVersion))
        return;

    const auto temporary = utils::CFileUtils::getSystemTempFolderPath();
    if (temporary.failed()) {
        logWarning("CDownloadLumoConfigRunnable::run: the temporary folder is not usable, status = %d!",
                   temporary.status);
        return;
    }
    const auto download = temporary.value + "LumoConfig-" + CUtility::getRandomUuid();
    const ScopeExit discard([&] { ::unlink(download.c_str()); });
    if (const auto status = downloadLumoConfig(urlOf("/go/LumoConfigV2", "/go/stageLumoConfigV2"), download);
        status < 0) {
        logWarning("CDownloadLumoConfigRunnable::run: downloadLumoConfig() failed, status = %d!", status);
        return;
    }
    std::string hash;
    if (downloadLumoConfigHash(urlOf("/go/LumoConfigV2_SHA256", "/go/LumoConfigV2_SHA256_stage"), hash) < 0) {
        logWarning("CDownloadLumoConfigRunnable::run::downloadLumoConfig()                             failed to "
                   "download hash");
        return;
    }

    const auto turn = awaitTurn();
    if (!turn)
        return;
    const bool isIntact = utils::CHashValidator::validateHash(download, hash);
    if (!isIntact)
        logWarning("CDownloadLumoConfigRunnable::run: downloadLumoConfig() failed                  to validate hash "
                   "of downloaded LumoConfig.xml");
    KivoAnalytics::sendLumoConfigAnalytics(
        "hashValidation",
        {isIntact ? kSuccess : kErrLumoConfigParseFailed, versionResult.status, versionResult.message}, localVersion);
    if (!isIntact)
        return;
    logDebug("CDownloadLumoConfigRunnable::run: Finished downloading LumoConfig               and checksum "
             "validated, save it to local file...");

    const CScopedElevationType elevation(ElevationRequestTypes::LumoConfigCopy);
    const auto status = copyLumoConfig(download);
    if (status < 0)
        logFailure(status, "CDownloadLumoConfigRunnable::run: copyLumoConfig() failed, status = %d!");
    KivoAnalytics::sendLumoConfigAnalytics("copyLumoConfig", {status}, localVersion);
}

std::pair<MoroStatus, std::string> CDownloadLumoConfig::publishedVersion() const {
    std::string document;
    const auto url = urlOf("/go/LumoConfigVersion", "/go/LumoConfigVersionStage");
    if (const auto result = downloadLumoConfigVersion(url, document); result.failed())
        return {result, kUnknownVersion};

    logInfo("CDownloadLumoConfig:run Downloading LumoConfigVersion file from S3 succeded");
    if (document.empty()) {
        logWarning("CDownloadLumoConfig:run LumoConfigVersion file downloaded from S3 is empty");
        return {{kErrEmptyResponse}, kUnknownVersion};
    }
    const auto [status, version] = CUtility::getVersionFromLumoConfigVerFile(document);
    return {{status}, version};
}

bool CDownloadLumoConfig::isNewerThanLocal(const std::string& version, std::string& local) const {
    const auto turn = awaitTurn();
    if (!turn)
        return false;
    if (CFileOperation::exist(m_localPath) < 0) {
        logInfo("CDownloadLumoConfig::run: local LumoConfig.xml doesnt exists.");
        return true;
    }
    local = CUtility::parseLumoConfigVersion(m_localPath, true);
    logTrace("CDownloadLumoConfig::run compare version : web %s with local %s", version.c_str(), local.c_str());
    if (CUtility::compareVersion(version, local) > 0)
        return true;
    logInfo("CDownloadLumoConfig::run, local Lumoconfig version is same as that on server, no need to download!");
    return false;
}

MoroStatus CDownloadLumoConfig::downloadLumoConfigVersion(const std::string& url, std::string& body) const {
    try {
        body = downloadSecurely(url, m_stop);
        return {};
    } catch (...) {
        const auto caught = CaughtException::current();
        const auto message = std::string("CDownloadLumoConfig::downloadLumoConfigVersion() failed: Catching ") +
                             wordingOf(caught) +
                             (caught.kind == CaughtException::Kind::Other ? caught.lastError : caught.text);
        logError("%s", message.c_str());
        return {caught.status(), 0, message};
    }
}

KivoStatus CDownloadLumoConfig::downloadLumoConfig(const std::string& url, const std::string& path) const {
    try {
        const auto content = downloadSecurely(url, m_stop);
        auto file = platform::FileDescriptor::open(path, O_WRONLY | O_CREAT | O_EXCL);
        if (!file || !file.writeAll(content) || !file.close())
            throw Poco::WriteFileException(path);
        return kSuccess;
    } catch (const Poco::Exception& exception) {
        logDebug("CDownloadLumoConfig::downloadLumoConfig() failed, Poco::Exception is %s !",
                 exception.displayText().c_str());
        return kErrDownloadFailed;
    } catch (const std::exception& exception) {
        logError("CDownloadLumoConfig::downloadLumoConfig() failed, std::exception is %s !", exception.what());
    } catch (...) {
        logError("CDownloadLumoConfig::downloadLumoConfig() failed, Unknown exception! Last error : %s",
                 CaughtException::current().lastError.c_str());
    }
    return kErrDownloadException;
}

KivoStatus CDownloadLumoConfig::downloadLumoConfigHash(const std::string& url, std::string& body) const {
    try {
        body = downloadSecurely(url, m_stop);
        return kSuccess;
    } catch (const Poco::Exception& exception) {
        logDebug("CDownloadLumoConfig::downloadLumoConfigHash() failed, Poco::Exception is %s !",
                 exception.displayText().c_str());
        return kErrFailed;
    }
}

KivoStatus CDownloadLumoConfig::copyLumoConfig(const std::string& downloadedPath) const {
    if (CFileOperation::exist(downloadedPath) < 0)
        return logAndReturn(kErrPathNotFound,
                            "CDownloadLumoConfig::copyLumoConfig: downloaded lumoconfig file not found!");
    const auto content = utils::CFileUtils::fileNameToContent(downloadedPath);
    if (content.size() < kShortestConfiguration || !content.ends_with(kEndMarker))
        return logAndReturn(kErrLumoConfigParseFailed, "CDownloadLumoConfig::copyLumoConfig: File End Check Failed");
    return replaceWithCopy(downloadedPath, content, m_localPath);
}

std::string CDownloadLumoConfig::urlOf(const char* productionPath, const char* stagingPath) const {
    return "https://" + platform::configHostOr(settings::kLumoConfigHost) + (m_isProd ? productionPath : stagingPath);
}

std::unique_lock<std::recursive_mutex> CDownloadLumoConfig::awaitTurn() const {
    std::unique_lock turn(libraryMutex(), std::defer_lock);
    while (!m_stop.stop_requested() && !turn.try_lock())
        std::this_thread::sleep_for(kTurnCheckInterval);
    return turn;
}

}  // namespace CORVANE_KIVO

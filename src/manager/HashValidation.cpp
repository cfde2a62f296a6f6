#include "manager/HashValidation.h"

#include <chrono>
#include <filesystem>
#include <utility>

#include "analytics/KivoAnalytics.h"
#include "database/KivoDBWrapper.h"
#include "extensions/ExtensionFactory.h"
#include "foundation/Enumerations.h"
#include "foundation/Log.h"
#include "foundation/text/Versions.h"
#include "integrity/HashValidator.h"
#include "manager/ExtensionManager.h"

namespace CORVANE_KIVO::HashValidation {
namespace {

constexpr char kIntegrityCheck[] = "integrityCheck";
constexpr char kDebug[] = "debug";
constexpr char kHashValidationEventSubType[] = "periodicHashValidation";

constexpr std::chrono::seconds kSlowStep{300};
constexpr size_t kReportedHashLength = 6;

std::string tailOf(const std::string& hash) {
    return hash.substr(hash.size() - std::min(hash.size(), kReportedHashLength));
}

HashedContent describe(const CExtensionBase& extension) {
    const auto& descriptor = extension.getPavoInfo();
    const auto type = extension.getExtensionType();
    return {descriptor.m_id.empty() ? descriptor.m_name : descriptor.m_id, descriptor.m_name,
            type == ExtensionType::Hylo ? CUtility::formatVersion(descriptor.m_version) : descriptor.m_version,
            CUtility::getExtensionTypeString(type), CUtility::getSpecialTypeString(descriptor.m_specialType)};
}

// One call's walk over its plug-ins.
class Validation {
public:
    explicit Validation(std::string sessionId) : m_sessionId(std::move(sessionId)) {}

    KivoStatus run(const std::vector<std::string>& pluginIds) {
        std::vector<std::pair<std::string, ExtIdDbInfo>> handles;
        m_status = database().getPluginsDbHandleByPluginId(pluginIds, handles);
        if (m_status < 0)
            return logFailure(
                m_status,
                "CExtensionManager::performAllFilesHashValidation, getPluginsDbHandleByPluginId failed, status is %d");
        endStep("dbFetch", {});
        for (const auto& [pluginId, handle] : handles)
            check(pluginId, handle);
        return m_status;
    }

private:
    static std::chrono::sys_seconds now() {
        return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    }

    void check(const std::string& pluginId, ExtIdDbInfo handle) {
        m_stepStart = now();
        const auto extension = CExtensionFactory::createExtension(handle);
        if (!extension) {
            logError("CExtensionManager::performAllFilesHashValidation: createExtension( extId %d ) failed!",
                     handle.extID);
            return giveUp({pluginId, "", "", "", ""}, {kErrExtensionNotFound});
        }
        const auto content = describe(*extension);
        std::string path;
        if (const auto status = database().getFilePathByExtId(handle.extID, path); status < 0) {
            logError("CExtensionManager::performAllFilesHashValidation: getFilePathByExtId failed for plugin \"%s\", "
                     "status = %d!",
                     content.name.c_str(), status);
            return giveUp(content, {status});
        }
        endStep("dbFetch", content);

        const auto expected = extension->getOriginalHash(&manager().hashManager());
        endStep("networkFetch", content);
        if (expected.status.failed()) {
            logError("CExtensionManager::performAllFilesHashValidation, failed to fetch original hash for plugin %s, "
                     "status is %d",
                     content.name.c_str(), expected.status.status);
            return giveUp(content, expected.status, expected.requestIds);
        }

        const auto [result, fileCount] = extension->validateAllFilesHash(expected.hash, path);
        endStep("hashCalculation", content);
        judge(content.name, result.status);
        report(content, result, expected.requestIds, fileCount);
    }

    void judge(const std::string& name, KivoStatus status) {
        if (status >= 0) {
            logDebug("CExtensionManager::performAllFilesHashValidation, integrity check suceeded for plugin %s",
                     name.c_str());
            return;
        }
        logError("CExtensionManager::performAllFilesHashValidation, integrity check failed for plugin %s, status is %d",
                 name.c_str(), status);
        if (status != kErrPathNotFound)
            m_status = kErrHashMismatch;
        else if (m_status == kSuccess)
            m_status = kErrPathNotFound;
    }

    void giveUp(const HashedContent& content, const MoroStatus& result, const std::string& referrer = {}) {
        report(content, result, referrer, -1);
        m_status = kErrHashMismatch;
    }

    void report(const HashedContent& content, const MoroStatus& result, const std::string& referrer,
                int fileCount) const {
        KivoAnalytics::sendHashValidationData(content, kIntegrityCheck, kHashValidationEventSubType, result,
                                              m_sessionId, referrer, fileCount);
    }

    // Reports the step if it was slow, and begins the next.
    void endStep(const char* workflow, const HashedContent& content) {
        if (const auto elapsed = now() - m_stepStart; elapsed >= kSlowStep)
            getAnalyticsInstance()->sendHashValidationDebugData(workflow, content, static_cast<int>(elapsed.count()),
                                                                kDebug, kIntegrityCheck, {m_status}, m_sessionId);
        m_stepStart = now();
    }

    const std::string m_sessionId;
    KivoStatus m_status = kSuccess;
    std::chrono::sys_seconds m_stepStart = now();
};

}  // namespace

bool isHashValid(const std::string& path, const std::string& encodedHash, const std::string& sessionId) {
    const auto expected = utils::CHashValidator::digestOf(encodedHash);
    std::string computed;
    if (utils::CHashValidator::validateEncodedHashSingleFile(path, expected, computed))
        return true;
    KivoAnalytics::sendDownloadIntegrityFailureDebugEvent(std::filesystem::path(path).filename(), kErrHashMismatch,
                                                          sessionId, tailOf(expected), tailOf(computed));
    return false;
}

KivoStatus performAllFilesHashValidation(const std::vector<std::string>& pluginIds, const std::string& sessionId) {
    return Validation(sessionId).run(pluginIds);
}

}  // namespace CORVANE_KIVO::HashValidation

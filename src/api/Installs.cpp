// The exported functions that install and remove an extension for the current user.
#include <optional>
#include <vector>

#include "analytics/GlimroWrapper.h"
#include "analytics/KivoAnalytics.h"
#include "api/Export.h"
#include "api/PendingActions.h"
#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "manager/ExtensionManager.h"
#include "manager/InstallRoad.h"
#include "manager/Sources.h"
#include "manager/StateRoads.h"
#include "privileged/ElevateClient.h"

using namespace CORVANE_KIVO;

namespace {

// Only a failure to reach the helper gives the host a message, even an empty one.
struct SubError {
    std::string code;
    std::optional<std::string> message{};
};

KivoStatus whyNoProduct() {
    const bool packageNamesNone = context().m_isPPListEmptyInDAVU;
    if (manager().preferences().m_isPPListEmpty)
        return packageNamesNone ? kErrPPListEmptyInBoth : kErrPPListEmpty;
    return packageNamesNone ? kErrPPListEmptyInDAVU : kErrPPListNoMatch;
}

int takeNetworkErrorCode() {
    const auto& network = manager().networkManager();
    if (!network)
        return 0;
    const int code = network->getNetworkErrorCode();
    network->resetNetworkErrorCode();
    return code;
}

// The last error of the network or of the helper is told only once.
SubError takeSubError(const MoroStatus& result) {
    auto& helper = CKivoElevateClient::getInstance();
    const auto helperError = helper.lastError();
    switch (result.status) {
    case kErrDiscoveryFailed:
    case kErrServiceFailed:
        return {"HTTP" + std::to_string(takeNetworkErrorCode())};
    case kErrNoSupportedProduct:
        return {std::to_string(whyNoProduct())};
    case kErrHelperUnavailable:
        helper.clearLastError();
        if (helperError == kSuccess)
            return {std::to_string(kSuccess)};
        return {std::to_string(helperError), result.message};
    case kErrElevationDeclined:
        if (helperError != kErrElevationDeclined)
            break;
        helper.clearLastError();
        return {std::to_string(kErrHelperUnavailable)};
    }
    return {std::to_string(result.subStatus)};
}

void reportInstall(const MoroStatus& result, const SubError& subError, bool isMarketPlaceUpdate) {
    const auto analytics = getAnalyticsInstance();
    analytics->setStatus(result.status);
    analytics->setSubErrorCode(subError.code);
    if (!result.message.empty())
        analytics->setMessage(result.message);
    if (result.failed()) {
        // The two seem exchanged, but those who evaluate the events know them so.
        analytics->setEventSubType(isMarketPlaceUpdate ? EventSubType::Install : EventSubType::Update);
        analytics->sendData("debug", EventSubType::Complete);
    }
    CGlimroWrapper::getInstance().LogEvent(OptEventType::Install);
}

void reportRemoval(const CStructDBExtBasicInfo& record, KivoStatus status, const char* sessionId) {
    const auto analytics = getAnalyticsInstance();
    analytics->setBasicInfo(record);
    analytics->setStatus(status);
    analytics->setSessionUuid(sessionId);
    analytics->sendData("uninstall", EventSubType::Complete);
}

}  // namespace

KivoStatus KivoInstallExtension(const char* packagePath, const KivoInstallExtensionCallback* callback,
                                ExtIdDbInfo* handle, char* subErrorCode, char* message, const char* installSource,
                                const char* sessionId) {
    return Export(__func__).require(packagePath, subErrorCode, message, installSource, sessionId).run([&] {
        logDebug("KivoInstallExtension Called");
        clearReturnDataList();
        if (const auto pending = runPendingActions("KivoInstallExtension", true); pending.failed()) {
            if (pending.subStatus < 0)
                copyCutText(std::to_string(pending.subStatus), subErrorCode, kSubErrorCodeSize);
            if (!pending.message.empty())
                copyCutText(pending.message, message, kLongTextSize);
            return pending.status;
        }
        const auto analytics = getAnalyticsInstance();
        analytics->restart();
        analytics->setSessionUuid(sessionId);
        analytics->setEventSubType(EventSubType::FromDir);

        const InstallOrder order{packagePath, installSource, callback};
        InstallFindings findings;
        const auto result = InstallRoad::installExtension(order, findings);
        const auto subError = takeSubError(result);
        context().m_isPPListEmptyInDAVU = false;
        reportInstall(result, subError, findings.update.isUpdate && order.installSource == kSourceMarketPlace);
        logInfo("Installation for extension with file path = %s returned status code = %d", packagePath, result.status);

        if (handle && findings.handle)
            *handle = *findings.handle;
        copyCutText(subError.code, subErrorCode, kSubErrorCodeSize);
        if (subError.message)
            copyCutText(*subError.message, message, kLongTextSize);
        return result.status;
    });
}

KivoStatus KivoRemoveExtension(ExtIdDbInfo handle, const KivoRemoveExtensionCallback* callback, bool sendsNoEvent,
                               bool keepData, const char* sessionId) {
    return Export(__func__).require(sendsNoEvent ? "" : sessionId).run([&] {
        clearReturnDataList();
        if (const auto pending = runPendingActions("KivoRemoveExtension"); pending.failed())
            return pending.status;
        getAnalyticsInstance()->restart();
        const auto [read, record] = readRecordOf(handle, "KivoRemoveExtension");
        // The records may have gone in a removal that was cut short before it told the hosts.
        if (read == kErrExtensionNotFound)
            StateRoads::rewritePluginsInfoFiles(handle.isSystem);
        if (read < 0)
            return read;

        const auto status = StateRoads::uninstallExtension(handle, CKivoUninstallCallback(callback), nullptr, keepData);
        if (!sendsNoEvent)
            reportRemoval(record, status, sessionId);
        return status;
    });
}

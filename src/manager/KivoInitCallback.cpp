#include "manager/KivoInitCallback.h"

#include "analytics/AnalyticsSink.h"
#include "foundation/Log.h"
#include "privileged/ElevateClient.h"
#include "products/SelkWrapper.h"

namespace CORVANE_KIVO {
namespace {

void handOut(const KivoInitCallback& callbacks) {
    CKivoElevateClient::getInstance().setCallBack(callbacks.launchElevatedHelper);

    setAnalyticsCallback([send = callbacks.sendAnalytics](const std::string& json, bool isAnonymous) {
        if (send)
            send(json.c_str(), isAnonymous);
        else
            logError("Failed to invoke Analytics callback");
    });

    setAppRunningCallback([isRunning = callbacks.isAppRunning](const std::string& name) {
        if (!isRunning)
            logError("Failed to invoke isAppRunning callback");
        return isRunning && isRunning(name.c_str());
    });

    setIsAvailableEndPointsCallback([isAvailable = callbacks.isEndpointAvailable](const char* name) {
        if (!isAvailable)
            logError("Failed to invoke isSelkEndpointsAvailable callback, therefore returning true");
        return !isAvailable || isAvailable(name);
    });
}

}  // namespace

void CKivoInitCallback::setInitCallback(const KivoInitCallback* callbacks) {
    m_callbacks = callbacks ? *callbacks : KivoInitCallback{};
    // The first call always hands out: functions from before a tear-down need not be valid any more.
    if (callbacks || !m_isHandedOut)
        handOut(m_callbacks);
    m_isHandedOut = true;
}

void CKivoInitCallback::updateProgress(int percent) const {
    if (m_callbacks.progress)
        m_callbacks.progress(m_callbacks.context, KivoUpdateProgressEvent::Init, percent);
}

KivoStatus CKivoInitCallback::sendRefreshMessage() const {
    return m_callbacks.sendRefreshMessage ? m_callbacks.sendRefreshMessage() : kSuccess;
}

void CKivoInitCallback::sendPluginInfoRefreshMessage(const std::string& first, const std::string& second,
                                                     const std::string& third, const std::string& fourth) const {
    if (m_callbacks.sendPluginInfoRefreshMessage)
        m_callbacks.sendPluginInfoRefreshMessage(first.c_str(), second.c_str(), third.c_str(), fourth.c_str());
}

void CKivoInitCallback::triggerPhase1Migration(const std::string& productCode, const std::string& version,
                                               const std::string& applicationId, MigrationTrigger trigger,
                                               bool force) const {
    if (m_callbacks.triggerPhase1Migration)
        m_callbacks.triggerPhase1Migration(productCode.c_str(), version.c_str(), applicationId.c_str(), trigger, force);
}

}  // namespace CORVANE_KIVO

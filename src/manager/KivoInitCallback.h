#pragma once

#include <string>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

// The callbacks that the host gave at start-up. A call whose function is null does nothing.
class CKivoInitCallback {
public:
    using ForcefulPrompt = KivoStatus (*)();

    // Copies the structure, and hands the elevation launcher, the analytics sink and the two questions about
    // applications to the layers that call them. Null drops the callbacks below, but leaves those four in force.
    void setInitCallback(const KivoInitCallback* callbacks);

    void updateProgress(int percent) const;
    KivoStatus sendRefreshMessage() const;
    void sendPluginInfoRefreshMessage(const std::string& first, const std::string& second, const std::string& third,
                                      const std::string& fourth) const;
    void triggerPhase1Migration(const std::string& productCode, const std::string& version,
                                const std::string& applicationId, MigrationTrigger trigger, bool force) const;

    // May be null.
    ForcefulPrompt forcefulPrompt() const { return m_callbacks.showForcefulPrompt; }

private:
    KivoInitCallback m_callbacks{};
    bool m_isHandedOut = false;
};

}  // namespace CORVANE_KIVO

#pragma once

#include <utility>

#include "extensions/Tarn/FolviaPluginExtension.h"

namespace CORVANE_KIVO {

// A plug-in that lies outside the product's folder, and is switched on by a line under "=Include".
class CFolviaCurUserExtension final : public CFolviaPluginExtension {
public:
    explicit CFolviaCurUserExtension(CExtPavoInfo descriptor)
        : CFolviaPluginExtension(std::move(descriptor), KivoExtensionSpecialType::PlugInForCurrentUser,
                                 KivoExtensionDestType::User) {}
    explicit CFolviaCurUserExtension(RecordedExtension record) : CFolviaPluginExtension(std::move(record)) {}

protected:
    KivoStatus postProcessForInstall() override { return listForInstall(m_isEnabled, false); }
    KivoStatus postProcessForEnable() override { return updatePluginConfigFile(true); }
    KivoStatus postProcessForDisable() override { return updatePluginConfigFile(false); }
    KivoStatus postProcessForUninstall() override { return updatePluginConfigFile(false); }

private:
    KivoStatus updatePluginConfigFile(bool include) const;
};

}  // namespace CORVANE_KIVO

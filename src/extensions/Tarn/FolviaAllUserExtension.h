#pragma once

#include <string>
#include <utility>

#include "extensions/Tarn/FolviaPluginExtension.h"

namespace CORVANE_KIVO {

// A plug-in that lies in the product's own folder, and is switched off by a line under "=Exclude". Its files stay until
// the last of its users removes it.
class CFolviaAllUserExtension final : public CFolviaPluginExtension {
public:
    explicit CFolviaAllUserExtension(CExtPavoInfo descriptor)
        : CFolviaPluginExtension(std::move(descriptor), KivoExtensionSpecialType::PlugInForAllUsers,
                                 KivoExtensionDestType::Machine) {}
    explicit CFolviaAllUserExtension(RecordedExtension record) : CFolviaPluginExtension(std::move(record)) {}

    // A disable removes no file, so there is nothing to copy.
    KivoStatus copyTargetFilesForEnable(const std::string& /*unzippedFolder*/, KivoEnableExtensionCallback*) {
        return kSuccess;
    }

protected:
    using CFolviaPluginExtension::copyTargetFilesForEnable;

    KivoStatus postProcessForInstall() override { return listForInstall(false, !m_isEnabled); }
    KivoStatus postProcessForEnable() override { return updatePluginConfigFile(true, false); }
    KivoStatus postProcessForDisable() override { return updatePluginConfigFile(false, false); }
    KivoStatus postProcessForUninstall() override;
    KivoStatus updateDbOnInstall(const std::string& storePath, const DestFiles& files, const std::string& hash,
                                 HashManagerDelegate* hashManager) override;
    KivoStatus updateDBOnUninstall(HashManagerDelegate* hashManager) override;
    KivoStatus processFileOperationForDisable(const Progress& progress) override;
    KivoStatus processFileOperationForUninstall(const Progress& progress, bool keepData) override;
    KivoStatus removePackageFileFromZentuStorePath() override;

private:
    KivoStatus updatePluginConfigFile(bool enabled, bool lastUser) const;
    bool mayRemoveFiles() const;
};

}  // namespace CORVANE_KIVO

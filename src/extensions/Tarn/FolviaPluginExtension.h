#pragma once

#include <string>
#include <vector>

#include "extensions/Tarn/OrdinaryExtension.h"

namespace CORVANE_KIVO {

// A plug-in of the page-layout product. It is copied like any package's files, but the host loads only what its
// plug-in configuration file allows, so the two kinds below this one keep that file in step with their state.
class CFolviaPluginExtension : public COrdinaryExtension {
protected:
    CFolviaPluginExtension(CExtPavoInfo descriptor, KivoExtensionSpecialType type, KivoExtensionDestType destType);
    explicit CFolviaPluginExtension(RecordedExtension record);

    KivoStatus copyTargetFilesForInstall(const std::string& unzippedFolder, const Progress& progress, CopyFlags flags,
                                         DestFiles& files) override;
    KivoStatus copyTargetFilesForEnable(const std::string& unzippedFolder, const Progress& progress) override;
    KivoStatus preProcessForUpdatePart1(const CDestFileInfo& oldFile) override;
    KivoStatus preProcessForUpdatePart2() override;
    KivoStatus restoreHostEditsAfterFailedUpdate() override;

    // Puts each plug-in into the two sections, or takes it out of them.
    KivoStatus updatePluginConfigFiles(bool include, bool exclude) const;

private:
    KivoStatus getAllPluginFiles();
    void addIfPlugin(const CDestFileInfo& file);

    // That of the product in whose folders the plug-in lies, or else those of all supported products.
    std::vector<std::string> configFilesFor(const std::string& pluginPath) const;

    std::vector<std::string> m_pluginFiles;
};

}  // namespace CORVANE_KIVO

#pragma once

#include <string>
#include <vector>

#include "extensions/Tarn/OrdinaryExtension.h"
#include "hostconfig/PlugInCfgEditor.h"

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
    KivoStatus undoHostEditsOfFailedInstall(HostEdits done) override;

    // How the host listed a plug-in in one file before an edit.
    struct PriorListing {
        std::string configFile;
        std::string plugin;
        CPlugInCfgEditor::Listing listing;
    };

    // Puts each plug-in into the two sections, or takes it out of them, and adds to `before` what each file changed.
    KivoStatus updatePluginConfigFiles(bool include, bool exclude, std::vector<PriorListing>* before = nullptr) const;

    // As updatePluginConfigFiles, for an install, whose edits a failure takes back.
    KivoStatus listForInstall(bool include, bool exclude);

private:
    KivoStatus getAllPluginFiles();
    void addIfPlugin(const CDestFileInfo& file);

    // That of the product in whose folders the plug-in lies, or else those of all supported products.
    std::vector<std::string> configFilesFor(const std::string& pluginPath) const;

    std::vector<std::string> m_pluginFiles;
    std::vector<PriorListing> m_listedBeforeInstall;
};

}  // namespace CORVANE_KIVO

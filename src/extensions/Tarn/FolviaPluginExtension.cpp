#include "extensions/Tarn/FolviaPluginExtension.h"

#include <utility>

#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"
#include "hostconfig/PlugInCfgEditor.h"

namespace CORVANE_KIVO {
namespace {

bool liesInFoldersOf(const CProduct& product, const std::string& path) {
    for (const auto* token : {"$InstallFolder", "$folvia_user", "$marlo_user"}) {
        if (std::string folder; product.getTokenValue(token, folder) >= 0 && path.find(folder + '/') != path.npos)
            return true;
    }
    return false;
}

}  // namespace

CFolviaPluginExtension::CFolviaPluginExtension(CExtPavoInfo descriptor, KivoExtensionSpecialType type,
                                               KivoExtensionDestType destType)
    : COrdinaryExtension(std::move(descriptor)) {
    m_pavoInfo.m_specialType = type;
    m_destType = destType;
}

CFolviaPluginExtension::CFolviaPluginExtension(RecordedExtension record) : COrdinaryExtension(std::move(record)) {
    getAllPluginFiles();
}

KivoStatus CFolviaPluginExtension::getAllPluginFiles() {
    DestFiles files;
    if (const auto status = database().getInstalledFiles(m_extId, files); status < 0)
        return status;
    m_pluginFiles.clear();
    for (const auto& file : files)
        addIfPlugin(file);
    return kSuccess;
}

void CFolviaPluginExtension::addIfPlugin(const CDestFileInfo& file) {
    if (file.m_fileType == KivoContentFileType::Plugin)
        m_pluginFiles.push_back(file.m_destination);
}

KivoStatus CFolviaPluginExtension::copyTargetFilesForInstall(const std::string& unzippedFolder,
                                                             const Progress& progress, CopyFlags flags,
                                                             DestFiles& files) {
    if (const auto status = COrdinaryExtension::copyTargetFilesForInstall(unzippedFolder, progress, flags, files);
        status < 0) {
        return logAndReturn(status,
                            "CFolviaPluginExtension::copyTargetFilesForInstall: "
                            "COrdinaryExtension::copyTargetFilesForInstall() failed for extension %s, status = %d!",
                            name(), status);
    }
    for (const auto& file : files)
        addIfPlugin(file);
    return kSuccess;
}

KivoStatus CFolviaPluginExtension::copyTargetFilesForEnable(const std::string& unzippedFolder,
                                                            const Progress& progress) {
    // A reinstall comes here with an object that was made from the package and knows no records yet.
    const auto status = getAllPluginFiles();
    return status < 0 ? status : COrdinaryExtension::copyTargetFilesForEnable(unzippedFolder, progress);
}

KivoStatus CFolviaPluginExtension::preProcessForUpdatePart1(const CDestFileInfo& oldFile) {
    addIfPlugin(oldFile);
    return kSuccess;
}

KivoStatus CFolviaPluginExtension::preProcessForUpdatePart2() {
    m_pluginFiles.clear();
    return kSuccess;
}

// Each plug-in goes back to the sections in which the host listed it before the install, whether the host or another
// extension put it there, latest edit first. An update's earlier version is then listed as its install lists it.
KivoStatus CFolviaPluginExtension::undoHostEditsOfFailedInstall(HostEdits done) {
    for (auto edit = m_listedBeforeInstall.rbegin(); done.hasAdded && edit != m_listedBeforeInstall.rend(); ++edit) {
        const auto& [isIncluded, isExcluded] = edit->listing;
        if (const auto status =
                CPlugInCfgEditor::updateOnePluginInConfigFile(edit->configFile, edit->plugin, isIncluded, isExcluded);
            status < 0)
            return logAndReturn(status,
                                "CFolviaPluginExtension::undoHostEditsOfFailedInstall: \"%s\" is not listed as it "
                                "was, status is %d!",
                                edit->plugin.c_str(), status);
    }
    if (!done.hasTakenOut)
        return kSuccess;
    if (const auto status = getAllPluginFiles(); status < 0)
        return status;
    // Listed as the earlier version's install listed it, by that version's own state.
    const bool isEnabled = std::exchange(m_isEnabled, wasEnabledBefore());
    const auto status = postProcessForInstall();
    m_isEnabled = isEnabled;
    return status;
}

std::vector<std::string> CFolviaPluginExtension::configFilesFor(const std::string& pluginPath) const {
    std::vector<std::string> configFiles;
    for (const auto& product : m_supportedProducts) {
        std::string configFile;
        if (product->getTokenValue("$PluginConfigFile", configFile) < 0 || configFile.empty())
            continue;
        if (liesInFoldersOf(*product, pluginPath))
            return {configFile};
        configFiles.push_back(configFile);
    }
    return configFiles;
}

KivoStatus CFolviaPluginExtension::listForInstall(bool include, bool exclude) {
    m_listedBeforeInstall.clear();
    return updatePluginConfigFiles(include, exclude, &m_listedBeforeInstall);
}

KivoStatus CFolviaPluginExtension::updatePluginConfigFiles(bool include, bool exclude,
                                                           std::vector<PriorListing>* before) const {
    for (const auto& plugin : m_pluginFiles) {
        const auto configFiles = configFilesFor(plugin);
        if (configFiles.empty())
            logError("No product is found which supports plugin config feature for extension \"%s\".", name());
        for (const auto& configFile : configFiles) {
            CPlugInCfgEditor::Listing listing;
            const auto status =
                CPlugInCfgEditor::updateOnePluginInConfigFile(configFile, plugin, include, exclude, &listing);
            if (status < 0) {
                return logAndReturn(status,
                                    "CFolviaPluginExtension::updatePluginConfigFiles: updateOnePluginInConfigFile() "
                                    "failed for \"%s\", status is %d!",
                                    plugin.c_str(), status);
            }
            if (before)
                before->push_back({configFile, plugin, listing});
        }
    }
    return kSuccess;
}

}  // namespace CORVANE_KIVO

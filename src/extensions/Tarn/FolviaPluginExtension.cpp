#include "extensions/Tarn/FolviaPluginExtension.h"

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

// The new version's plug-ins, if the update got so far as to list them, leave both sections, and the earlier version's
// are listed again as their install lists them.
KivoStatus CFolviaPluginExtension::restoreHostEditsAfterFailedUpdate() {
    if (const auto status = updatePluginConfigFiles(false, false); status < 0)
        return status;
    if (const auto status = getAllPluginFiles(); status < 0)
        return status;
    return postProcessForInstall();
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

KivoStatus CFolviaPluginExtension::updatePluginConfigFiles(bool include, bool exclude) const {
    for (const auto& plugin : m_pluginFiles) {
        const auto configFiles = configFilesFor(plugin);
        if (configFiles.empty())
            logError("No product is found which supports plugin config feature for extension \"%s\".", name());
        for (const auto& configFile : configFiles) {
            const auto status = CPlugInCfgEditor::updateOnePluginInConfigFile(configFile, plugin, include, exclude);
            if (status < 0) {
                return logAndReturn(status,
                                    "CFolviaPluginExtension::updatePluginConfigFiles: updateOnePluginInConfigFile() "
                                    "failed for \"%s\", status is %d!",
                                    plugin.c_str(), status);
            }
        }
    }
    return kSuccess;
}

}  // namespace CORVANE_KIVO

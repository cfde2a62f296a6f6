#pragma once

#include <string>
#include <utility>

#include "extensions/ExtensionBase.h"

namespace CORVANE_KIVO {

// A plug-in that is one folder, "<id>_<version>", in the machine's or the user's common plug-in folder. Its record
// holds only that name, and the hosts learn of it from their PluginsInfo files. No copy of the package is kept.
class CHyloExtension : public CExtensionBase {
public:
    // Root installs for the machine, anyone else for themselves.
    explicit CHyloExtension(CExtPavoInfo descriptor);
    explicit CHyloExtension(RecordedExtension record);

    MoroStatus install(const InstallRequest& request, UpdateInfo& info) override;

    // A failure leaves `json` as it was.
    KivoStatus getMetadataJson(const std::string& packagePath, std::string& json) override;
    HashResponse getOriginalHash(HashManagerDelegate* hashManager) override;
    std::pair<MoroStatus, int> validateAllFilesHash(const std::string& expectedHash,
                                                    const std::string& folderName) override;

    // For a plug-in that was found in the machine's folder.
    void markAsSystemExtension();

    // Records a folder that the hosts of that code load already, or gives the current user the record that it has.
    // `extId` is written only when records were. The caller's database stays the current one.
    MoroStatus migrateInstalledExtension(const std::string& folder, int& extId, const std::string& hostCode);

protected:
    virtual MoroStatus validateSignature(const std::string& /*pluginFolder*/) const { return {}; }
    virtual MoroStatus validateHostPluginCompatibility() const { return {}; }

    // The two folders do not overlap. The copy goes through the install's placement once its room is checked, so a
    // failure of the install takes it back and puts back what it replaced.
    virtual MoroStatus copyPluginFiles(const std::string& source, const std::string& installFolder);

    // Where a folder of that name lies when it is installed for the user.
    virtual Result<std::string> getPluginInstallPath(const std::string& folderName) const;

    // Where this plug-in's does. What this names is overwritten and deleted, so it is kErrInvalidManifest for a name
    // that is not plain.
    Result<std::string> getPluginInstallPathWrapper(const std::string& folderName) const;

    bool m_isFolderKept = false;  // by a removal, for another record of the same version

private:
    // ---- Installing (HyloExtension.cpp) ----

    MoroStatus validateExtension(const InstallRequest& request, UpdateInfo& info, bool& isNew) override;
    KivoStatus searchAllSupportedProducts() override;
    static bool supports(const CProduct& product, const CPavoProductInfo& requirement);
    KivoStatus validateUpdate(UpdateInfo& info, bool& isNew);
    KivoStatus compareWithInstalled(const std::string& installedVersion, UpdateInfo& info) const;
    KivoStatus copyTargetFilesForInstall(const std::string& pluginFolder, const Progress& progress, CopyFlags flags,
                                         DestFiles& files) override;
    KivoStatus copyPluginFilesWrapper(const std::string& pluginFolder);
    KivoStatus retireEarlierVersion();
    void removeUnrecordedVersions() const;
    KivoStatus updatePluginsInfoFileForProducts(UpdatePluginsInfoFileReason reason) override;
    void reconcilePluginsInfoFiles() const override;
    std::string ownFolderName() const { return m_pavoInfo.m_id + '_' + m_pavoInfo.m_version; }
    bool staysWhereFound(const std::string& pluginFolder) const;

    // The folder stays while the plug-in is disabled: the hosts go by its state.
    KivoStatus copyTargetFilesForEnable(const std::string&, const Progress&) override { return kSuccess; }
    KivoStatus processFileOperationForDisable(const Progress&) override { return kSuccess; }

    // ---- Removing (HyloRemoval.cpp) ----

    KivoStatus processFileOperationForUninstall(const Progress& progress, bool keepData) override;
    KivoStatus removefilesForUninstall(const std::string& folderName, bool keepData);

    // A record does not say which hosts the plug-in asks for, so the descriptor is replaced by the folder's.
    KivoStatus initialisePavoInfo(const std::string& pluginFolder);
    void removePluginStorageData() const;
    void removePluginStorageTempData() const;
    void removePluginDataFolder(const std::string& storageBase) const;

    // ---- Recording a folder that was found (HyloMigration.cpp) ----

    MoroStatus validateFound(const std::string& folder, const std::string& hostCode, UpdateInfo& info);
    KivoStatus associateCurrentUser(UpdateInfo& info);
    KivoStatus recordFound(const std::string& folder);
};

}  // namespace CORVANE_KIVO

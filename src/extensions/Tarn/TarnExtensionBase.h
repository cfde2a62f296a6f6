#pragma once

#include <functional>
#include <string>
#include <vector>

#include "extensions/ExtensionBase.h"

namespace CORVANE_KIVO {

// What the kinds that come in ".tarn" packages share: validation, prompts, the removal of the older version, the kept
// copy of the package and the records of its descriptor. Copying the files is left to the kinds.
class CTarnExtensionBase : public CExtensionBase {
public:
    using CExtensionBase::CExtensionBase;

    // Success and no hash.
    HashResponse getOriginalHash(HashManagerDelegate* hashManager) override;

protected:
    // ---- TarnValidation.cpp ----

    MoroStatus validateExtension(const InstallRequest& request, UpdateInfo& info, bool& isEnabled) override;

    // ---- TarnPrompts.cpp; a host without the function for a question is not asked ----

    KivoStatus localiseExtensionData(LocalisedTexts& texts, const std::string& unzippedFolder) override;
    KivoStatus eulaLicenseValidation(const LocalisedTexts& texts,
                                     const KivoInstallExtensionCallback* callback) override;
    KivoStatus processConflictExtension(const KivoInstallExtensionCallback* callback) override;

    // ---- TarnExtensionBase.cpp ----

    // Root leaves the old files where they are.
    KivoStatus processExtensionUpdate() override;

    // A package that lies in its store folder already is its own copy.
    KivoStatus copyExtToZentuStorePath(const InstallRequest& request, std::string& storePath) const override;

    KivoStatus savePavoFileInfoToDB() const override;
    KivoStatus saveCustomTokens() override;
    KivoStatus saveResources() override;
    KivoStatus updateExtensionDependencies() override;

    // Runs an enable's work in the placement that the install uses, opened for it where it is not open yet: then what
    // the work placed is kept when it succeeds, and taken back, with what it replaced put back, when it fails.
    KivoStatus inPlacement(const std::function<KivoStatus()>& work);

    bool isMarketplacePanel() const { return m_pavoInfo.m_name == kMarketplacePanel; }

    std::vector<ExtIdDbInfo> m_requiredExtensions;  // as the validation found them, in either database

private:
    KivoStatus checkRequiredExtensions();
    void checkRequiredExtensionsForOneProduct(int productId, std::vector<std::string>& missing,
                                              std::vector<std::string>& notEnabled);
    KivoStatus validateUpdate(UpdateInfo& info, bool& isEnabled);
    KivoStatus checkInstalledKind() const;

    // An update may not add, drop or rename a required extension.
    KivoStatus processCheckDependencyWhenUpdate(int extId) const;
    KivoStatus compareWithInstalled(const std::string& installedVersion, UpdateInfo& info) const;

    // That of the virtual product when there is no other.
    std::vector<int> supportedProductIds() const;
    static void addProductNamesToReturnData(const std::vector<int>& productIds);

    KivoStatus parseResources(const std::string& unzippedFolder);
    Result<std::string> createStoreFolder() const;
};

}  // namespace CORVANE_KIVO

#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/MoroStatus.h"
#include "products/ProductBase.h"
#include "products/ProductTokenManager.h"

namespace CORVANE_KIVO {

class CVirtualProduct;

// One installed host application. It is of use once one of its two init operations has succeeded.
class CProduct final : public CProductBase {
public:
    CProduct() = default;
    CProduct(const ProductPcdInfo& record, ProductTokens entryData, int id);

    // For a product that only the database knows; initFromDB reads its id.
    explicit CProduct(const ProductPcdInfo& record);

    // Takes only the id, the specifier and the names.
    explicit CProduct(const CVirtualProduct& product);

    // ---- Set-up and tokens (Product.cpp) ----

    // `kivoLocale` serves when the product has no locale of its own. The first stores the product only in a new system
    // database; otherwise it leaves that to the manager, by clearing the context's m_isProductTableUpToDate.
    KivoStatus initFromLumoConfig(const std::string& kivoLocale);
    KivoStatus initFromDB(const std::string& kivoLocale);
    KivoStatus initializeTokenManager(const std::string& locale);

    // kErrLibraryTooOld, with "productName" and "productVersion" in the return data, when it needs a newer library.
    KivoStatus checkKivoVersionCompatibility() const;

    // The row alone, and the row with the tokens.
    KivoStatus saveToDB() const override;
    KivoStatus updateProductInfoinDB() const;

    // The product's own token, or else the machine's.
    KivoStatus getTokenValue(const std::string& name, std::string& value) const override;
    KivoStatus getTokenValueByLocale(const std::string& name, const std::string& locale, std::string& value) const;

    std::string getSAPCode() const;
    bool isMinMoroVersion3() const;
    bool doesSupportCommonHylo() const { return isMinMoroVersion3(); }
    bool isPhase1PluginMigrationRequired() const { return m_tokenMgr.getPluginsMigrationPhase() == "1"; }
    bool autoMigrationEnabled() const { return m_tokenMgr.getTokenValueAsBool("AutoMigration"); }
    bool forceMigrationEnabled() const { return m_tokenMgr.getTokenValueAsBool("ForceMigration"); }

    // The host process answers these two. In the custom hook nothing runs.
    bool isRunning() const override;
    bool isSelkEndpointAvailable() const;

    KivoStatus disableExtension(ExtIdDbInfo handle, CKivoDisableCallback& callback, int userId) const override;

    // ---- Requirements (RequirementMatching.cpp); letter case does not matter ----

    // By name or, for a requirement without one, by family. Platform and bitness must fit too.
    bool nameMatch(const CPavoProductInfo& requirement) const;
    bool hostCodeMatch(const CPavoProductInfo& requirement) const;
    bool versionMatch(const CPavoProductInfo& requirement) const;
    bool match(const CPavoProductInfo& requirement) const override;

    // ---- Folders of Hylo plug-ins (PluginFolders.cpp); only removeAllPluginsStorageData touches the disk ----

    // The folder that hosts share, the product's own, and whichever of the two this product loads from. An empty
    // `userHome` means the process user's.
    static Result<std::string> createHyloCommonInstallPath(bool perMachine);
    Result<std::string> createHyloInstallPathRoot(const std::string& userHome) const;
    Result<std::string> createExtensionFolderPath(bool perMachine) const;
    std::string getHyloPluginInstallFolderAbsolutePath() const;

    // A failure leaves the path as it was.
    KivoStatus replaceUserHomeFolderWithValue(std::string& path) const;

    // On a host of the common folder the plug-in's own data folder; on any other, the folder that holds one named by
    // each plug-in's id. Callers delete what this names, so it is kErrInvalidPath for an id that is no plain name, a
    // SAP code that leads upwards, and a product without a data folder.
    Result<std::string> getHyloPluginDataFolder(const std::string& pluginId, const std::string& userHome) const;

    // Deletes what all plug-ins of a host of the common folder keep for one user.
    KivoStatus removeAllPluginsStorageData(const std::string& userDataFolder) const;

    // Puts the plug-in folder of the first Orvo host that has the extension before the path, if one has it.
    static std::string createPluginFolderPath(const std::string& path, int extId);

    // The folder of the PluginsInfo files.
    static Result<std::string> getPluginsInfoPath(bool perMachine);

    // ---- The list from which the host learns its plug-ins (PluginsInfoFile.cpp) ----

    // Makes the folder, and yields the path of the file without ".json".
    Result<std::string> createPluginsInfoFilePath(bool perMachine) const;

    // Lists the plug-ins of the current database, for all hosts that share this one's file, but `leavingOut`, whose
    // record a removal drops only once the file no longer names it. A broken record is left out and gives the
    // sub-status kErrPluginRecordSkipped; one without a path is removed.
    std::pair<MoroStatus, std::string> createPluginsInfoFileContent(ExtIdDbInfo leavingOut = kEmptyHandle) const;

    // Replaces the file in one step; a failure leaves the old one. The caller selects the database that goes with
    // `perMachine`. The second also logs a failure and sends the events.
    MoroStatus updatePluginsInfoFile(bool perMachine, ExtIdDbInfo leavingOut = kEmptyHandle) const;
    KivoStatus updatePluginsInfoFileWrapper(UpdatePluginsInfoFileReason reason, bool perMachine,
                                            ExtIdDbInfo leavingOut = kEmptyHandle) const;

    // Rewrites the file, as updatePluginsInfoFileWrapper does, only where it does not say what the records say or a
    // write of it was cut short, and takes away the drafts that ended processes left beside it: a call that a kill cut
    // short between a record and its file is mended by its repeat. Where they agree nothing is written. Yields whether
    // it was rewritten.
    Result<bool> reconcilePluginsInfoFile(UpdatePluginsInfoFileReason reason, bool perMachine) const;

    // ---- Plug-ins that lie in the host's folder without a record (PluginMigration.cpp) ----

    // Records them and rewrites the PluginsInfo file; the database of `isSystem` stays selected. A recovery passes
    // over a plug-in that fails. A migration passes over those that do not fit the host and undoes all on any other
    // failure; when it succeeds it marks the product as migrated.
    KivoStatus updateDBFromFolderForProduct(bool isSystem, UpdatePluginsInfoFileReason reason, bool isMigration,
                                            MigrationTrigger trigger) const;
    KivoStatus migrateSingleInstalledHyloExtension(const std::string& manifestPath, int& extId, bool isSystem) const;
    MoroStatus migrateInstalledHylo(const std::string& folder, int& extId, bool isSystem) const;

    // True also when the stored state cannot be read.
    bool isOrvoPluginMigrationRequired() const;

    // ---- Moving plug-in files and records (PluginMaintenance.cpp) ----

    // With a new system database, moves the descriptors that were set aside below the folder back into it.
    static KivoStatus processForRefreshDB(const std::string& folder);

    // Looks the extensions that this one requires up anew, by name, in the current database.
    static KivoStatus buildUpDependencyForPreinstalledExtension(int extId);

    // Copies to the destination that the template's "$userhomefolder" gives for each of the context's users.
    // kErrCopyFailed when nothing was copied.
    static KivoStatus copyPluginFilesAllUserLocations(const std::string& source,
                                                      const std::string& destinationTemplate);

    // kErrPathNotFound when nothing is there.
    static KivoStatus removePluginFilesForEachProduct(const std::string& path);

    std::string m_fennHostName;
    CKivoProductTokenManager m_tokenMgr;

private:
    const std::string& chooseLocale(const char* operation, const std::string& kivoLocale) const;
    KivoStatus applyTokens(const char* operation);
};

using Products = std::vector<std::shared_ptr<CProduct>>;

// Whether a host with this "MinMoroVersion" loads plug-ins from the common folder.
bool isCommonHyloVersion(const std::string& minMoroVersion);

// Marks the plug-in as disabled for every listed product that has it in the current database. The result is the
// last product's.
KivoStatus disableExtensionByExtId(const std::string& pluginId);

}  // namespace CORVANE_KIVO

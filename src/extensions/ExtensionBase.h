#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "extensions/InstallRequest.h"
#include "files/FilePlacement.h"
#include "foundation/MoroStatus.h"
#include "foundation/User.h"
#include "model/DestFileInfo.h"
#include "model/ExtPavoInfo.h"
#include "model/StructDBExtBasicInfo.h"
#include "model/StructDBExtL10nInfo.h"
#include "privileged/HelperPlaces.h"
#include "products/Product.h"

namespace CORVANE_KIVO {

struct HashResponse;

// Results of an enable beside kSuccess. The higher one wins.
inline constexpr KivoStatus kRestartNeeded = 1;
inline constexpr KivoStatus kHighestEnableResult = 2;

// What the factory read of an installed extension.
struct RecordedExtension {
    ExtIdDbInfo handle = kEmptyHandle;
    CExtPavoInfo descriptor;  // only its identity, its flags and its configuration changes
    std::vector<int> productIds;
    KivoExtensionDestType destType = KivoExtensionDestType::Undecided;
    std::string packageFilePath;
    bool isPreInstalled = false;
};

using DestFiles = std::vector<CDestFileInfo>;

// One extension for the length of one operation: a package that is being installed, or one that a database knows.
// The four operations are templates that fix the order of the steps; the kinds supply the steps. A template stops at
// the first step that fails, and once files are being copied or deleted it undoes only its open transaction.
class CExtensionBase {
public:
    CExtensionBase(CExtPavoInfo descriptor, ExtensionType type);
    CExtensionBase(RecordedExtension record, ExtensionType type);
    CExtensionBase(const CExtensionBase&) = delete;
    CExtensionBase& operator=(const CExtensionBase&) = delete;
    virtual ~CExtensionBase() = default;

    // ---- The operations; all but install work in the current database, which the factory has selected ----

    virtual MoroStatus install(const InstallRequest& request, UpdateInfo& info);

    // Enables the extensions that this one requires first.
    KivoStatus enable(Progress progress, int userId);

    // With `recursive` the extensions that require this one go first. A Hylo plug-in is always removed alone.
    KivoStatus disable(const Progress& progress, bool recursive, int userId, ExtensionState target);
    KivoStatus uninstall(const Progress& progress, bool recursive, HashManagerDelegate* hashManager, bool keepData);

    // kErrNotRunningAsRoot, logged, for an account's change of one that root installed for all users; else kSuccess.
    KivoStatus refuseChangeOfWhatServesOthers(const char* operation) const;

    // ---- Questions of the manager ----

    ExtIdDbInfo getDBInfo() const { return {m_isSystem, m_extId}; }
    const CExtPavoInfo& getPavoInfo() const { return m_pavoInfo; }
    ExtensionType getExtensionType() const { return m_extType; }
    virtual bool isFennExtension() const { return false; }
    virtual KivoStatus getMetadataJson(const std::string& /*packagePath*/, std::string& /*json*/) { return kSuccess; }
    virtual MoroStatus showForcefulPrompt(KivoStatus (* /*prompt*/)()) { return {}; }
    virtual HashResponse getOriginalHash(HashManagerDelegate* hashManager) = 0;

    // The number of files that were hashed; -1 when nothing was checked.
    virtual std::pair<MoroStatus, int> validateAllFilesHash(const std::string& /*expectedHash*/,
                                                            const std::string& /*installedPath*/) {
        return {{}, -1};
    }

    // Those of the supported, or of the stored, products whose name begins with `productName`.
    Products getSupportedProductsForConfigrationChanges(bool fromDB, const std::string& productName) const;

    // Whether the ids are those of the supported products, or that of the virtual product when there is none.
    bool productsAreTheSame(const std::vector<int>& productIds) const;

    // Of two steps' results the first failure, else the higher result of an enable, else the first.
    static KivoStatus getPreferredStatus(KivoStatus first, KivoStatus second);

    // Which tool made the package, from its "metainfo" file. No step of the kinds needs it yet.
    static KivoStatus parseMetaInfo(const std::string& path, CExtMetaInfo& metaInfo);

    // ---- Set by whoever runs the operation ----

    // Appends to the extension's name and to the names of those that it requires.
    void addSuffix(const std::string& suffix) { m_pavoInfo.addSuffix(suffix); }

    KivoForAllFlags m_forAllFlag;
    CKivoUser m_user;  // of this pass of an operation for all users
    std::string m_installSource;
    ExtensionPackageType m_packageType = ExtensionPackageType::Unknown;

protected:
    // ---- Steps of an install, in their order ----

    virtual KivoStatus localiseExtensionData(LocalisedTexts& /*texts*/, const std::string& /*unzippedFolder*/) {
        return kSuccess;
    }

    // The base finds the supported products. A kind also looks for an installed version: it fills `info`, takes that
    // version's handle and selects its database. It sets `isEnabled` unless the extension is to stay as it is.
    virtual MoroStatus validateExtension(const InstallRequest& request, UpdateInfo& info, bool& isEnabled);
    virtual KivoStatus searchAllSupportedProducts();
    virtual KivoStatus updateCurrentUserExtensionAssociation(UpdateInfo& info);
    virtual KivoStatus eulaLicenseValidation(const LocalisedTexts& /*texts*/, const KivoInstallExtensionCallback*) {
        return kSuccess;
    }
    virtual KivoStatus processConflictExtension(const KivoInstallExtensionCallback*) { return kSuccess; }

    // Whatever the copy would refuse of the new package, found before the old version is touched. Changes nothing.
    virtual KivoStatus checkBeforeUpdate(const std::string& /*unzippedFolder*/) { return kSuccess; }
    virtual KivoStatus processExtensionUpdate() { return kSuccess; }
    virtual KivoStatus copyTargetFilesForInstall(const std::string& unzippedFolder, const Progress& progress,
                                                 CopyFlags flags, DestFiles& files) = 0;
    virtual KivoStatus postProcessForInstall() { return kSuccess; }
    virtual KivoStatus copyExtToZentuStorePath(const InstallRequest& /*request*/, std::string& /*storePath*/) const {
        return kSuccess;
    }
    virtual std::pair<MoroStatus, std::string> computeHash(const DestFiles& /*files*/) { return {}; }
    virtual KivoStatus updateDbOnInstall(const std::string& storePath, const DestFiles& files, const std::string& hash,
                                         HashManagerDelegate* hashManager);
    virtual KivoStatus updatePluginsInfoFileForProducts(UpdatePluginsInfoFileReason) { return kSuccess; }
    // A switch to the state that is set already writes nothing, but a host's list that a killed switch left out of step
    // with the records is written again.
    virtual void reconcilePluginsInfoFiles() const {}

    // ---- Steps of updateDbOnInstall, inside its transaction; they write the rows of m_extId ----

    KivoStatus saveBasicInfoToDB(const std::string& storePath);
    virtual KivoStatus saveSupportedProductsForExtension(ExtensionState state);
    virtual KivoStatus savePavoFileInfoToDB() const { return kSuccess; }
    virtual KivoStatus saveCustomTokens() { return kSuccess; }
    virtual KivoStatus saveResources() { return kSuccess; }
    virtual KivoStatus updateExtensionDependencies() { return kSuccess; }
    virtual MoroStatus saveHash(const std::string& /*hash*/, HashManagerDelegate*) { return {}; }

    // Sets of extensions have no rows.
    KivoStatus saveSetInfoToDB() const { return kSuccess; }

    // ---- Steps of an update ----

    // Deletes the installed version's files, but for those of the system and those that an enabled extension uses.
    KivoStatus removeOldFiles();
    virtual KivoStatus preProcessForUpdatePart1(const CDestFileInfo& /*oldFile*/) { return kSuccess; }
    virtual KivoStatus preProcessForUpdatePart2() { return kSuccess; }

    // What an install did to its hosts' files before it failed.
    struct HostEdits {
        bool hasAdded = false;     // the new version's edits began
        bool hasTakenOut = false;  // an update began to take the earlier version's edits out
    };

    // After a failed install, once its files and records are back: the hosts' files lose the edits that the new
    // version made, and an update's earlier version gets its own edits back.
    virtual KivoStatus undoHostEditsOfFailedInstall(HostEdits /*done*/) { return kSuccess; }
    // A repeat of a call that a kill ended after its records were committed: what it kept beside them goes.
    virtual void clearNotesOfCommittedCall() {}

    // Lists an installed file as trusted. What the install adds there goes again if it fails: a list that it made with
    // the placement, and an entry in a list that stood before with the failed first install.
    KivoStatus trustForInstall(const std::string& path, bool forOtherUser, const std::string& otherUserHome);

    // Whether the records, as a failed update left them, hold the earlier version as enabled. The new version's
    // state may differ: a restore by the library installs enabled whatever was before.
    bool wasEnabledBefore() const;

    // ---- Steps of an enable, a disable and a removal ----

    virtual KivoStatus copyTargetFilesForEnable(const std::string& unzippedFolder, const Progress& progress) = 0;
    virtual KivoStatus postProcessForEnable() { return kSuccess; }
    virtual KivoStatus processFileOperationForDisable(const Progress& progress);
    virtual KivoStatus postProcessForDisable() { return kSuccess; }
    virtual KivoStatus processFileOperationForUninstall(const Progress& progress, bool keepData);
    virtual KivoStatus removePackageFileFromZentuStorePath();
    virtual KivoStatus postProcessForUninstall() { return kSuccess; }
    virtual KivoStatus updateDBOnUninstall(HashManagerDelegate* hashManager);
    virtual KivoStatus removeHash(HashManagerDelegate*) { return kSuccess; }

    // These store the state for all of the extension's products, and rewrite the PluginsInfo files of those that a
    // Hylo plug-in has, since the hosts load by them.
    KivoStatus updateDBOnEnable();
    KivoStatus updateDBOnDisable(ExtensionState state);
    KivoStatus storeState(ExtensionState state);

    // Within an install, the row of an item of the installed version goes with the new version's records.
    void retireRowOnUpdate(const CDestFileInfo& row) { m_retiredRecords.push_back(row); }

    // Decides which database a new extension's records go to.
    void checkAndSetIsSystemExtension();

    // For log lines.
    const char* name() const { return m_pavoInfo.m_name.c_str(); }

    // Of an install for all users, after the first user's: its records add to those of the passes before.
    bool isLaterPass() const { return m_isLaterPass; }

    // What the install has done to its hosts' files so far.
    HostEdits hostEdits() const { return m_hostEdits; }

    int m_extId = -1;  // until the extension has a record
    bool m_isSystem = false;
    CExtPavoInfo m_pavoInfo;
    const ExtensionType m_extType;
    Products m_supportedProducts;  // none means the virtual product
    KivoExtensionDestType m_destType = KivoExtensionDestType::Undecided;
    std::string m_packageFilePath;  // the kept copy
    std::map<std::string, CStructDBExtL10nInfo> m_l10nInfo;
    bool m_isPreInstalled = false;   // its files are never removed
    bool m_isEnabled = true;         // false while a disabled version is updated
    bool m_hasSkippedPaths = false;  // a stored path outside the extension's places was left alone

    // A call that left a stored path alone went on with the rest, and says so when it succeeds.
    KivoStatus withSkippedPaths(KivoStatus status) const {
        return status >= 0 && m_hasSkippedPaths ? kErrStoredPathsSkipped : status;
    }

    // Open from the first file that an install touches until its records are written: a failure before then leaves
    // the files as they were, and an update's earlier version whole.
    CFilePlacement m_placement;

    // A removal for another user leaves these homes alone: their owners have planted links there.
    std::vector<std::string> m_homesLeftAlone;

    // Those of the users whom the extension serves, who need not be the process's.
    std::vector<std::string> homesServed() const;

    // For an extension of the user's own database, the paths that the machine database records as placed by the
    // helper for it: the only ones of its records for which the helper may be asked. Nothing for the machine's.
    std::optional<std::set<std::string>> helperPlacedPaths() const;

    // The scope in which the helper records what it places for this extension of the calling account.
    HelperPlaces::ForExtension forHelper() const;

private:
    struct Installation;

    MoroStatus validateForInstall(Installation& run);
    KivoStatus handleInstallForOtherUser(Installation& run);
    KivoStatus restoreDisabled(Installation& run);
    KivoStatus obtainConsent(const Installation& run);
    KivoStatus placeFiles(Installation& run);
    KivoStatus recordInstall(const Installation& run);
    KivoStatus handleUpdate(ExtIdDbInfo previous, HashManagerDelegate* hashManager);
    KivoStatus finishInterruptedInstall(HashManagerDelegate* hashManager);
    bool areRecordedFilesInPlace() const;
    void clearReplacedOfRecords() const;
    std::string keptPackageOfInstalledVersion() const;
    void removeUnnamedPackageCopy(const std::string& path, const std::string& storePath);
    void removeCopiesOfKilledInstalls(const std::string& storePath);
    void removeNotedOfKilledInstalls(const std::string& storePath);
    KivoStatus removeKeptPackage(const std::string& path);
    KivoStatus saveInstallRecords(const std::string& storePath, const DestFiles& files);
    KivoStatus saveInstalledFiles(const DestFiles& files);
    CStructDBExtBasicInfo makeRecord(const std::string& storePath) const;
    bool isOldMarketplacePanel() const;
    bool servesOtherAccounts() const;
    KivoStatus refuseForOtherAccounts(const char* operation, KivoStatus status) const;
    // Whether this process will ask the helper for some of the extension's work.
    bool needsHelper() const;
    // The extension, and with `walks` all that require it, in the order in which a disable or a removal reaches them. A
    // walk that fails is logged under `walk`, the names by which the recursive operation logs its search.
    Result<std::vector<int>> reachedByCall(bool walks, const char* walk) const;
    // Before the first change of a call that reaches these extensions of this one's database, of which `changes` tells
    // those that it changes: refused where it would be refused on one of them, and otherwise with the helper reached
    // where one of them needs it, so that a helper that cannot be had leaves everything as it was.
    KivoStatus prepareChange(const char* operation, const Result<std::vector<int>>& reached,
                             const std::function<Result<bool>(const CExtensionBase&)>& changes) const;
    bool isLeftToAnotherPass(const CDestFileInfo& file, const std::vector<std::string>& homes) const;
    bool liesInAnotherHome(const CDestFileInfo& file, const std::vector<std::string>& homes) const;
    KivoStatus removeOldFilesAndRows();
    void forgetPlacedByHelper() const;
    void forgetPlacedByHelperWhereShared() const;
    KivoStatus removeRetiredRows(const DestFiles& files);

    KivoStatus processForceQuit(const Progress& progress, KivoPointProductQuitEvent event) const;
    KivoStatus processRequiredExtensionsForEnable(Progress& progress, int userId);
    KivoStatus enableOwnFiles(const std::string& unzippedFolder, const Progress& progress);
    bool isKeptPackageInPlace();
    KivoStatus disableAlone(const Progress& progress, ExtensionState target);
    KivoStatus disableRecursiveImpl(const Progress& progress, int userId, ExtensionState target) const;
    KivoStatus removeFilesInTransaction(const Progress& progress, bool keepData);
    KivoStatus uninstallAlone(const Progress& progress, HashManagerDelegate* hashManager, bool keepData);
    KivoStatus uninstallRecursiveImpl(const Progress& progress, HashManagerDelegate* hashManager) const;

    // Tells the host, under the next free "extensionHandle" key, that this extension was changed.
    void reportChanged() const;
    static std::string getNextExtIdKeyName();

    ExtensionState m_foundState = ExtensionState::Enabled;  // of the disabled version that an update replaces
    bool m_isLaterPass = false;                             // of an install for all users
    HostEdits m_hostEdits;                                  // of the install under way
    DestFiles m_retiredRecords;  // of files that an update took away; their rows go with the new version's records
    struct AddedTrust {
        std::string path;
        bool forOtherUser = false;
        std::string otherUserHome;
    };
    std::vector<AddedTrust> m_addedTrust;  // entries that the install under way added to lists that stood before
    void takeBackAddedTrust() const;
};

}  // namespace CORVANE_KIVO

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "KivoCoreLib.h"
#include "foundation/MoroStatus.h"
#include "model/DestFileInfo.h"
#include "model/ExtPavoInfo.h"
#include "model/InstalledExtSummary.h"
#include "model/MoroPlugin.h"
#include "model/ProductData.h"
#include "model/SharedFiles.h"
#include "model/StructDBExtBasicInfo.h"
#include "model/StructDBExtL10nInfo.h"
#include "platform/ItemIdentity.h"

namespace CORVANE_KIVO {

namespace sql {
class Records;
class Session;
class Work;
struct Step;
}  // namespace sql

// For each host file, the entries that an extension's configuration changes put there.
using HostEntries = std::map<std::string, std::set<std::string>>;

// Handles are ordered by id alone: a map or a set cannot hold the same id of both databases.
constexpr bool operator<(const ExtIdDbInfo& left, const ExtIdDbInfo& right) {
    return left.extID < right.extID;
}

// The only code that touches the two databases: the machine's ("system") and the user's, which have one schema.
//
// An operation works on the current session unless it says otherwise. It answers kErrDBNoSession when the session
// that it needs is not open and kErrDBException, logged, when a statement fails; it never throws. A process that is
// not root reads the system database itself, and its writes to it travel as records to the privileged helper.
// There is no lock: callers take turns.
class CKivoDBWrapper {
public:
    static CKivoDBWrapper& getInstance();
    static void setInstance(std::unique_ptr<CKivoDBWrapper> instance);

    // Drops an open batch, closes both databases and destroys the instance.
    static void terminate();

    CKivoDBWrapper();
    CKivoDBWrapper(const CKivoDBWrapper&) = delete;
    CKivoDBWrapper& operator=(const CKivoDBWrapper&) = delete;
    ~CKivoDBWrapper();

    // ---- Sessions (Connections.cpp) ----

    // Opens the system database and, unless the process runs as root, the user's. The files must exist; an empty
    // one gets the schema. No session is current afterwards.
    MoroStatus startup(const std::string& systemDbPath, const std::string& userDbPath);

    // Opens the user's database later on; one that is open stays. Only a schema that cannot be made sends an event.
    KivoStatus connectUserDBSession(const std::string& path);
    void shutdown();

    void setExtensionDBSession(bool isSystem);
    bool isSystemSession() const { return m_isSystemSession; }
    bool isOpen(DbType type) const { return session(type) != nullptr; }

    // The signed-in user's row id in the current database.
    int getCurrentUserId() const;

    // Whether writes to the system database, and writes to the current one, go to the helper.
    static bool LaunchTezu();
    bool LaunchTezuForSystemDB() const { return LaunchTezu() && m_isSystemSession; }

    // ---- Transactions (Transactions.cpp); ScopedTransaction pairs them ----

    // Direct transactions nest. Batches for the helper do not: the first end sends, and a rollback drops all.
    KivoStatus beginTransaction();
    KivoStatus endTransaction();
    void rollbackTransaction();
    KivoStatus beginTransactionOnSystemDB();
    KivoStatus endTransactionOnSystemDB();
    void rollbackTransactionOnSystemDB();
    KivoStatus beginTransactionOnUserDB();
    KivoStatus endTransactionOnUserDB();
    void rollbackTransactionOnUserDB();

    // ---- Schema (Schema.cpp) ----

    // Each of these runs its statements in one transaction, and answers kErrDBSchemaFailed when one fails.
    static MoroStatus createExtensionTable(sql::Session* session, DbType type);
    static MoroStatus createHashTbl(sql::Session* session, DbType type);
    static MoroStatus createHostEntryTable(sql::Session& session, DbType type);
    static KivoStatus createCommonTable(sql::Session* session);
    KivoStatus createFailedExtensionTable();
    MoroStatus executeSQL(std::span<const char* const> statements);  // up to the first empty text

    // On the system session.
    KivoStatus checkNonTarnTbl();
    KivoStatus createNonTarnTable();

    // Pads the stored versions of Hylo plug-ins to three parts.
    static KivoStatus fixHyloPluginVersionFormat(sql::Session* session);

    // ---- Products (tables/Products.cpp); in the system database, whichever session is current ----

    // Updates the row with the product's id, or adds one in place of any that holds the product's specifier.
    KivoStatus saveProduct(const ProductData& product);

    // Adds the virtual product's row unless it is there.
    KivoStatus saveVirtualProduct(const ProductData& product);

    // Fills the product from the row of its specifier, but for install folder, locales and suite. kErrDBNotFound
    // without a row.
    KivoStatus loadProduct(ProductData& product) const;

    // Whether the row of the product's specifier says the same as the product, locales, suite and letter case aside.
    KivoStatus isProdInDB(const ProductData& product, bool& isPresent) const;
    KivoStatus saveProductState(int prodId, ProductState state);

    // The mappings of extensions to the product stay, and so do its tokens when the helper does the writing.
    KivoStatus uninstallProduct(int prodId);

    // Stores and yields the specifier made of the code and the stored version. Never goes through the helper.
    KivoStatus updateProductSpecifier(int prodId, const std::string& sapCode, std::string& specifier);

    // Moves the extensions of one product to another, in both databases. The new id comes first.
    KivoStatus updateOrvoProductId(int newProdId, int oldProdId);

    // ---- Product queries (tables/ProductQueries.cpp); a product beyond kLatestSuite is not seen ----

    // Products in any state. The list is appended to and leaves the virtual product out.
    KivoStatus getProductSpeciferAndId(std::map<int, std::string>& specifiers) const;
    KivoStatus getProductInfoList(std::vector<ProductPcdInfo>& products) const;

    // Installed products. Specifiers are listed in the order of the display names; records are appended.
    KivoStatus getInstalledProductSpeciferAndId(std::map<int, std::string>& specifiers) const;
    KivoStatus getProductSpecifierList(std::vector<std::string>& specifiers) const;
    KivoStatus getAllProductInfo(std::vector<InstalledProductInfo>& products) const;
    KivoStatus getProductCount(int& count) const;

    // Without a match these yield 0 and empty texts and answer kErrDBNotFound; of several matches they take one.
    // A display text may name a version, as in "Name (ver 1.0)".
    KivoStatus getProductIdByName(const std::string& prodName, int& prodId) const;
    KivoStatus getProductIdByDisplayName(const std::string& displayText, int& prodId) const;
    KivoStatus getProductInfoByProductId(int prodId, KivoProductInfoInternal& info) const;
    KivoStatus getProductNameAndVersionById(int prodId, std::string& prodName, std::string& version) const;

    // Without a match these succeed and leave the result as it was; two matches are a failure. The virtual product
    // is found whatever the version. Despite its name, the last yields the display name.
    KivoStatus getProductIdBySpecifier(const std::string& specifier, int& prodId) const;
    KivoStatus getProductSpecifierByDisplayName(const std::string& displayName, std::string& specifier) const;
    KivoStatus getProductSpecifierByDisplayNameAndVersion(const std::string& displayName, const std::string& version,
                                                          std::string& specifier) const;
    KivoStatus getProductSpecifierByName(const std::string& prodName, std::string& displayName) const;

    // Empty texts without a match.
    KivoStatus getProductInfoBySpecifier(const std::string& specifier, ProductInfo& info) const;

    // These three see every suite. The first answers kErrDBNotFound; the list holds installed products only.
    KivoStatus getProductIdfromSpecifier(const std::string& specifier, int& prodId) const;
    KivoStatus getProductSpecifierListByDisplayName(const std::string& displayName,
                                                    std::vector<std::string>& specifiers) const;
    KivoStatus getProductVersionsCount(int& count, const std::string& displayName) const;

    // The known products that an extension of the current database is mapped to. A count of 0 is kErrDBNotFound.
    KivoStatus getProductIdListByExtId(int extId, std::vector<int>& prodIds) const;
    KivoStatus getProductCountByExtId(int extId, unsigned long& count) const;

    // Every mapping of the current database, as parallel lists in the order of the extensions' ids.
    KivoStatus getExtensionProductStates(std::vector<int>& extIds, std::vector<int>& prodIds,
                                         std::vector<std::string>& states) const;

    // ---- Product tokens and file types (tables/ProductSettings.cpp); in the system database ----

    // A writer adds and updates, and removes nothing; a reader replaces what the map held.
    KivoStatus writeProductTokensToDB(int prodId, const std::map<std::string, std::string>& tokens);
    KivoStatus readProductTokenFromDB(int prodId, std::map<std::string, std::string>& tokens) const;
    KivoStatus saveNonTarnFileType(const NonTarnFileTypes& fileTypes);
    KivoStatus readNonTarnFileType(NonTarnFileTypes& fileTypes) const;

    // ---- Configuration keys (tables/Configuration.cpp) ----

    // Keys live in the user's database, in the custom hook in the system's, whichever session is current. Reading an
    // absent key succeeds and leaves the text as it was.
    KivoStatus getConfigValueByKey(const std::string& key, std::string& value) const;
    KivoStatus updateConfigValueByKey(const std::string& key, const std::string& value);
    KivoStatus getKivoVersionFromDB(std::string& version) const;  // reads nothing as root
    KivoStatus updateKivoVersion();
    KivoStatus getCapsLastModifiedTime(std::string& time) const;
    KivoStatus saveCapsLastModifiedTime(const std::string& time);

    // The migration of one product's plug-ins, by its SAP code.
    KivoStatus getMigratedState(const std::string& key, KivoMigratedState& state) const;
    KivoStatus setMigratedState(const std::string& key, KivoMigratedState state);
    KivoStatus getMigratedVersion(const std::string& key, std::string& version) const;
    KivoStatus setMigratedVersion(const std::string& key, const std::string& version);

    // How often the migration of a user's account failed; "0" once it succeeded.
    KivoStatus getT2EMigrationCounterValue(int userId, DbType dbType, std::string& value) const;
    KivoStatus incrementT2EMigrationCounter(int userId, DbType dbType, unsigned long& counter);
    KivoStatus setT2EMigrationCounterValueOnSuccess(int userId, DbType dbType, std::string& value);

    // The version of the remote configuration last applied, always in the system database.
    KivoStatus getLumoConfigVersion(std::string& version) const;
    KivoStatus setLumoConfigVersion(const std::string& version);

    // The system's counter moves when root changes the list of products. The user's is a copy, taken once that
    // user's plug-ins have followed the change; kErrEntryNotFound when there is nothing to copy.
    KivoStatus setSystemProdStateCounter(bool advance);
    MoroStatus setUserProdStateCounter();
    KivoStatus isProdStateCounterMismatch(bool& mismatch) const;

    // ---- Users and failed installs (tables/Users.cpp) ----

    // -1 and kErrDBNotFound for an unknown user.
    KivoStatus getUserId(const std::string& userName, int& userId, const std::string& sigraGuid) const;

    // Does not look whether the user is there. Inside a batch the row is only queued, which gives kErrDBNotFound.
    KivoStatus addUser(const std::string& userName, int& userId, const std::string& sigraGuid);
    static KivoStatus addUserUsingElevation(const std::string& userName, const std::string& sigraGuid);

    // The host's retry records, by account and extension id, always in the user's database. Root has none: these
    // then succeed and do nothing. For anyone else a missing record and a count of 0 are kErrDBNotFound.
    KivoStatus saveFailedExtension(const Kivo_FailedExtension& record);
    KivoStatus removeFailedExtension(const Kivo_FailedExtension& record);
    KivoStatus getFailedExtension(const Kivo_FailedExtension& key, Kivo_FailedExtension& record) const;
    KivoStatus getFailedExtensionList(const std::string& corvaneId, std::vector<int>& extensionIds) const;
    KivoStatus getCountFailedExtension(const std::string& corvaneId, long& count) const;

    // ---- An extension's own row (ExtensionRow.cpp) ----

    // Rewrites the row `extId`; one of 0 or less asks for a new row and receives its id, which no earlier extension
    // of this database had. A batch for the helper can hold only one new row, since ids are predicted from the file.
    KivoStatus saveExtBasicInfo(const CStructDBExtBasicInfo& info, int& extId);

    // ---- What the descriptor lists (DescriptorLists.cpp) ----

    // Each replaces the rows that the extension has in its table.
    KivoStatus saveExtProductInfoList(int extId, const std::vector<CPavoProductInfo>& requirements);
    KivoStatus saveExtFileInfo(int extId, const std::vector<CExtContentFileList>& groups);
    KivoStatus saveCustomTokenInfo(int extId, const std::vector<CExtensionFileToken>& tokens);
    KivoStatus saveExtL10nInfo(int extId, const std::map<std::string, CStructDBExtL10nInfo>& textsByLocale);

    // Rewrites the extension's row of the same product, platform and processor width, or adds one. It never goes
    // through the helper.
    KivoStatus saveExtProductInfo(int extId, const CPavoProductInfo& requirement);

    // kErrDBNotFound and an empty name when the extension has no texts for exactly that locale.
    KivoStatus getDisplayNameOfExtension(int extId, const std::string& locale, std::string& displayName) const;

    // Each adds one row; a pair that is stored already fails. `extId` requires the other.
    KivoStatus saveExtDependencyInfo(int extId, const std::string& requiredName);
    KivoStatus saveExtDependency(int extId, int requiredExtId);

    // The number of required names.
    KivoStatus getExtDependencyCount(int extId, int& count) const;

    // ---- Installed files (InstalledFiles.cpp) ----

    // Replaces the extension's list. A path has one row, whichever extensions list it and in whatever ASCII case;
    // that row is never changed or deleted here.
    KivoStatus saveInstalledFiles(int extId, const std::vector<CDestFileInfo>& files);

    // With `longestFirst` all that a folder holds comes before the folder. A failure leaves `files` as it was.
    KivoStatus getInstalledFiles(int extId, bool longestFirst, std::vector<CDestFileInfo>& files) const;
    KivoStatus getInstalledFiles(int extId, std::vector<CDestFileInfo>& files) const {
        return getInstalledFiles(extId, false, files);
    }

    // ---- What an install asks first (InstallLookups.cpp) ----

    // Whether the product has an extension of that name for the current user or for all. Only when one is found are
    // the other three written; of several, the last holds.
    KivoStatus getExtensionStateByNameAndProdId(int prodId, const std::string& name, int& extId, bool& isFound,
                                                bool& isEnabled, std::string& version) const;

    // The users with a status row, kAllUsersId among them, in the database that the handle names.
    KivoStatus getUserIdsByExtDbInfo(ExtIdDbInfo handle, std::vector<int>& userIds) const;

    // Seeks a record of one of the kinds by its descriptor id or, if it has none, its name; the system database comes
    // first. Without one only `state` is written, as NotInstalled. A record that no product maps, or all as
    // Uninstalling, is taken only for want of another: it sets `isInconsistent` and has no state of its own, so `state`
    // is left as it was for the system database and is NotInstalled for the user's. `isForAll` and `userId` only
    // show in the log.
    KivoStatus getExtensionInfoByPluginIdAndExtTypes(const std::string& pluginId,
                                                     const std::vector<ExtensionType>& types, bool isForAll, int userId,
                                                     ExtIdDbInfo& handle, ExtensionState& state, std::string& version,
                                                     bool& isInconsistent) const;

    // Handle and version of every record of the plug-in in the current database with a mapping that is not
    // Uninstalling, the last written first. An update that was cut short leaves two.
    KivoStatus getLivePluginRecords(const std::string& pluginId, const std::vector<ExtensionType>& types,
                                    std::vector<std::pair<ExtIdDbInfo, std::string>>& handles) const;

    // Every record of the plug-in in the current database, whatever its state, the last written first.
    KivoStatus getPluginRecords(const std::string& pluginId, const std::vector<ExtensionType>& types,
                                std::vector<ExtIdDbInfo>& handles) const;

    // The Hylo records in the current database whose every mapping is Uninstalling: earlier versions that wait for
    // their hosts to let them go. Each comes with the products that it is mapped to.
    KivoStatus getWaitingPluginVersions(std::vector<std::pair<ExtIdDbInfo, std::vector<int>>>& waiting) const;

    // ---- State changes (tables/StateChanges.cpp); a mapping or row that does not exist is no failure ----

    // Maps one extension to products, beside its mappings or in their place. The three lists are parallel.
    KivoStatus saveExtProductsStateMap(const std::vector<int>& extIds, const std::vector<std::string>& states,
                                       const std::vector<int>& prodIds, bool appendOnly);

    // Adds the user's status row, unless that user or all users have the extension already.
    KivoStatus saveExtensionStatus(int extId, int userId, bool enabled);

    // For one product; the extension's id comes first.
    KivoStatus updateExtensionStateInDB(int extId, int prodId, ExtensionState state);
    KivoStatus updateExtProductState(int extId, const std::string& state, int prodId);

    // For all its products. A handle means its own database, whichever session is current.
    KivoStatus updateExtensionStateByExtId(int extId, ExtensionState state);
    KivoStatus setExtensionStateByExtIdDbInfo(ExtIdDbInfo handle, ExtensionState state);

    // Marks an extension of the user's database as one with mixed destinations; a system extension stays as it is.
    KivoStatus updateMixedPavoInUserDB(ExtIdDbInfo handle);

    // ---- State queries (tables/StateQueries.cpp); kErrDBNotFound without a matching mapping ----

    // The state for one of its products, of an extension that the user has: the signed-in user, unless one is given.
    // Only the last writes its result without a match too, as Unknown.
    KivoStatus getExtensionStateByIdAndUserId(int extId, int userId, ExtensionState& state) const;
    KivoStatus getExtensionStateById(int extId, bool& isEnabled) const;
    KivoStatus getExtensionStateById(int extId, ExtensionState& state) const;
    KivoStatus getUninstallingStateCountByExtDBId(int extId, unsigned long& count) const;

    // Whoever has the extension. The extension's id comes first.
    Result<ExtensionState> getExtState(int extId) const;
    KivoStatus getExtProductState(int extId, int prodId, ExtensionState& state) const;
    KivoStatus isExtProductMapExists(int extId, int prodId) const;

    // The product's id comes first. A mapping that is being uninstalled is not seen; one for all users is by both.
    KivoStatus getExtensionStatebyProductId(int prodId, int extId, ExtensionState& state) const;
    KivoStatus getExtensionStateByProductIdForOtherUsers(int prodId, int extId, ExtensionState& state) const;

    // These two read the user's database, take an extension once for each product, and succeed without a match.
    // The first appends those that are installed for the signed-in user alone.
    KivoStatus getExtensionsOfCurrentUserByState(ExtensionState state, std::vector<ExtIdDbInfo>& handles) const;
    Result<int> getCountOfMixedPavoInDisabledSignOut() const;

    // ---- Who has an extension (tables/ExtensionUsers.cpp); kAllUsersId counts as a user ----

    // Every user of the system database.
    KivoStatus getUserIdList(std::vector<int>& userIds) const;

    // Only the first answers kErrDBNotFound when nobody has it.
    KivoStatus getUserIdsByExtId(int extId, std::vector<int>& userIds) const;
    Result<std::vector<int>> getUserIdsByExtIdFromUserDB(int extId) const;

    // Whether at most one user has it. False when that cannot be read, so that nothing is deleted on a guess.
    bool onlyOneUserLeft(int extId) const;

    // Adds the enabled extensions of the user's database that others have and the signed-in user has not.
    KivoStatus getEnabledExtensionsOfOtherUsers(std::map<ExtIdDbInfo, std::vector<int>>& usersByHandle) const;

    // ---- Lookups (tables/Lookups.cpp), among the extensions that the signed-in user or a given one has ----

    // In the system database and then the user's: kErrDBNotFound without a match. Root searches only the first, and
    // gets kErrExtensionNotFound. The specifier comes before the descriptor's id.
    KivoStatus getExtensionHandle(const std::string& name, ExtIdDbInfo& handle) const;
    KivoStatus getExtensionHandleByUserID(int userId, const std::string& name, ExtIdDbInfo& handle) const;
    KivoStatus getExtensionHandleByPavoIdAndVersion(const std::string& pavoId, const std::string& version,
                                                    ExtIdDbInfo& handle) const;
    KivoStatus getExtensionIdbyExtIdAndSpecifier(const std::string& specifier, const std::string& pavoId,
                                                 ExtIdDbInfo& handle) const;

    // The same, but a failure leaves the handle's id at -1, or at 0 when the first searched in vain. That one finds
    // an extension without a descriptor's id by its name.
    KivoStatus getExtensionHandleByPavoId(const std::string& pavoId, ExtIdDbInfo& handle) const;
    KivoStatus getExtensionHandleByPavoIdAndState(const std::string& pavoId, ExtensionState state,
                                                  ExtIdDbInfo& handle) const;

    // In the current database: 0 and kErrDBNotFound without a match.
    KivoStatus getExtensionHandle(const std::string& name, int& extId) const;
    KivoStatus getExtensionHandleByPavoIdAndProductId(const std::string& pavoId, int prodId, int& extId) const;
    KivoStatus getExtensionIdbyPavoIdAndProductSpecifier(const std::string& specifier, const std::string& pavoId,
                                                         int& extId) const;

    // ---- Lists and counts (tables/ExtensionLists.cpp); handles are appended, those of the system database first ----

    // Every record: of both databases (for root the system's alone), and of the current one.
    KivoStatus getAllextensionIds(std::vector<ExtIdDbInfo>& handles) const;
    KivoStatus getExtensionCount(int& count) const;

    // A product's extensions in any state: of the signed-in user each once in each database, of the others once for
    // each of their status rows. The row for all users counts for both. An unknown product has none.
    KivoStatus getExtensionHandlesByProductName(const std::string& specifier, std::vector<ExtIdDbInfo>& handles) const;
    KivoStatus getExtensionCountbyProductName(const std::string& specifier, int& count) const;
    KivoStatus getExtensionHandlesByProductNameForOtherUsers(const std::string& specifier,
                                                             std::vector<ExtIdDbInfo>& handles) const;

    // A product's extensions as a host is shown them: none that is being uninstalled, and in each active database one
    // for each name, descriptor's id and version. The user's id in the user's database comes first.
    KivoStatus getExtensionListbyProductSpecifier(const std::string& specifier, int userDbUserId, int systemDbUserId,
                                                  std::vector<ExtIdDbInfo>& handles) const;
    KivoStatus getExtensionCountbyProductSpecifier(const std::string& specifier, int userDbUserId, int systemDbUserId,
                                                   unsigned long& count) const;
    static KivoStatus getExtIdListbyProductIdAndSession(int prodId, sql::Session* session, int userId,
                                                        std::vector<int>& extIds);

    // ---- Reading an extension back (ExtensionReads.cpp) ----

    // Fills the record but for its ExtID, and lists the mapped products that are installed; without a mapping the
    // list and `Enabled` stay. A missing row is no failure: only `isStored` tells.
    KivoStatus getExtBasicInfoById(int extId, CStructDBExtBasicInfo& info, std::vector<int>& productIds,
                                   bool* isStored = nullptr) const;

    // Whether a record of either database names this kept package copy; true when it cannot tell.
    bool isPackageCopyNamed(const std::string& path) const;

    // Appends the extensions of all users that are mapped to the product, without their kind and install source.
    KivoStatus getExtBasicInfobyProduct(int productId, std::vector<CStructDBExtBasicInfo>& records) const;

    // The extensions of all users, kind by kind, without `UserID` and `Enabled`; kErrDBNotFound when there is none.
    std::pair<MoroStatus, std::vector<CStructDBExtBasicInfo>> getExtBasicInfoByExtTypes(
        const std::vector<ExtensionType>& types) const;

    // Leaves `Locale` alone. Without a row the texts are emptied and the answer is kErrDBNotFound.
    KivoStatus getExtL10nInfoByLocale(int extId, const std::string& locale, CStructDBExtL10nInfo& info) const;

    // Without a row these two succeed and leave their output; only `isStored` tells. The first reads the handle's
    // database.
    KivoStatus getExtensionDestType(ExtIdDbInfo handle, KivoExtensionDestType& destType) const;
    KivoStatus getEULAbyExtensionHandle(int extId, std::string& eula, bool* isStored = nullptr) const;

    // The current user's extension of that descriptor id that is enabled or disabled for the product. Without one,
    // `extId` stays and the other two describe the extension that it names.
    KivoStatus getExtInfoForUpdate(int productId, const std::string& pavoId, int& extId, std::string& version,
                                   ExtensionState& state) const;

    // ---- What extensions require (RequirementReads.cpp) ----

    // Both append, the system database's rows first. The second gives all requirements of the product's extensions,
    // also those that name other products.
    KivoStatus getExtProductInfoList(std::vector<std::pair<ExtIdDbInfo, CPavoProductInfo>>& requirements) const;
    KivoStatus getExtProductInfoListByProductId(int productId,
                                                std::vector<std::pair<int, CPavoProductInfo>>& requirements) const;

    // The lists are replaced. "Dependent" extensions are those that require this one.
    KivoStatus getRequiredExtensions(int extId, std::vector<int>& requiredIds) const;
    KivoStatus getDependentExtensions(int extId, std::vector<int>& dependentIds) const;
    KivoStatus getDependencyInfo(int extId, std::vector<std::string>& names) const;
    KivoStatus getRequiredExtensionsCount(int extId, int& count) const;
    KivoStatus getDependentExtensionsCount(int extId, int& count) const;

    // ---- Removing extensions (ExtensionRemoval.cpp); a missing row is no failure ----

    // Removes all rows of the extension. The path rows of its files stay.
    KivoStatus removeExtension(int extId);
    KivoStatus removeExtensionForCurUser(int extId);

    // Removes, from the database file at `path` that neither session holds, every record of that kind and descriptor
    // id and the path rows that only they map. A missing file is no failure. The caller reaches the file with the
    // rights of its owner.
    static KivoStatus removeExtensionFromDatabaseAt(const std::string& path, ExtensionType type,
                                                    const std::string& pavoId);

    // What the records of that kind and descriptor id in the database file at `path` hold besides their rows: the
    // kept packages, what their configuration changes added to host files, and their folders. Nothing for a missing
    // file. The caller reaches the file with the rights of its owner.
    struct HeldByRecords {
        std::vector<std::string> keptPackages;
        HostEntries hostEntries;
        std::vector<CDestFileInfo> folders;
    };
    static Result<HeldByRecords> readExtensionAt(const std::string& path, ExtensionType type,
                                                 const std::string& pavoId);

    // The product's id comes first.
    KivoStatus removeExtensionProductMapping(int productId, int extId);
    KivoStatus removeExtensionsForProduct(int productId);

    // Forgets the ids of the extensions that this one requires; their names stay.
    KivoStatus deleteExtDependency(int extId);

    // Removes exactly that user's extensions of the product, Fenn panels apart, with the path rows that no other
    // extension maps. `packagePaths` is replaced by their stored `FilePath`.
    KivoStatus removeProductExtension(int productId, int userId, std::vector<std::string>& packagePaths);

    // ---- What the helper placed for users' extensions (HelperPlacedPaths.cpp) ----
    // The helper writes that record of the system database itself, from its own acts.

    // The paths that the helper placed for the account's extension, and for the account under no extension's name
    // (through the calls that every helper serves); none where the table is missing.
    Result<std::set<std::string>> getHelperPlacedPaths(int userUid, const std::string& extName) const;

    // Only those that begin with these bytes, for a caller that needs few of many.
    Result<std::set<std::string>> getHelperPlacedPathsStartingWith(int userUid, const std::string& extName,
                                                                   const std::string& prefix) const;

    // The same with the identity of the item that the helper placed at each path.
    Result<std::map<std::string, platform::ItemIdentity>> getHelperPlacedItems(int userUid,
                                                                               const std::string& extName) const;

    // Those that it placed for the same extension of other accounts, or for them under no extension's name.
    Result<std::set<std::string>> getHelperPlacedPathsOfOthers(int userUid, const std::string& extName) const;

    // Once the extension is gone, the helper may be asked for none of them. Its rows under no extension's name stay,
    // and where it holds none under this one, nothing is sent.
    KivoStatus forgetHelperPlacedPaths(int userUid, const std::string& extName);

    // ---- What configuration changes added to host files (HostEntries.cpp) ----

    // The extension's record in the current database. kErrDBNotFound when it keeps none, as one installed before such
    // records were kept.
    Result<HostEntries> getHostEntries(int extId) const;

    // Replaces the record, or adds to it. A system database without the table keeps none, and that is no failure.
    KivoStatus saveHostEntries(int extId, const HostEntries& entries, bool replace);

    // The entries of the file that other extensions of either database hold, each with whether one of those is
    // enabled. `self` is left out.
    Result<std::map<std::string, bool>> getHostEntriesOfOthers(const std::string& file, ExtIdDbInfo self) const;

    // Databases from before the record lack its table.
    static bool hasHostEntryTable(sql::Session& session);

    // ---- Paths of installed files (FilePaths.cpp) ----

    // No index leads from a file to its extensions, so each of these two reads all mappings: a loop over files asks
    // getSharedFiles once instead. When the first cannot tell it answers true, so that nothing is deleted on a guess.
    bool doesFileMapExistForOtherExtensions(int fileId, int extId) const;
    KivoStatus getEnabledExtIdListbyFileId(int fileId, std::vector<int>& extIds) const;
    KivoStatus getSharedFiles(int extId, SharedFiles& shared) const;

    // Removes one extension's mappings; the path rows stay. A loop over files collects its ids for the plural form.
    KivoStatus removeInstalledFileFromFileMapTbl(int extId, int fileId);
    KivoStatus removeInstalledFilesFromFileMapTbl(int extId, const std::vector<int>& fileIds);

    // Removes path rows with the mappings of every extension to them. Likewise.
    KivoStatus removeFilePath(int fileId);
    KivoStatus removeFilePaths(const std::vector<int>& fileIds);

    // Ignores the case of ASCII letters; false when it cannot tell.
    bool doesFileExistInFilePathTbl(const std::string& path) const;

    // Folders do not count.
    KivoStatus getInstalledFilesCount(int extId, int& count) const;

    // The folders of the system database and then, unless the process runs as root, of the user's.
    KivoStatus getAllCreatedFolders(std::vector<std::string>& folders) const;

    // For an extension with one path; of several they take any. Without one the answer is kErrDBNotFound, and the
    // first empties `path`. The second never goes through the helper.
    KivoStatus getFilePathByExtId(int extId, std::string& path) const;
    KivoStatus setFilePathByExtId(const std::string& newPath, int extId);

    // The descriptor's file entries, and the mapped paths. A count of 0 comes with kErrDBNotFound.
    KivoStatus getFileInfoCountByExtId(std::uint64_t& count, int extId) const;
    KivoStatus getFilePathCountByExtId(std::uint64_t& count, int extId) const;

    // ---- Lists of what is installed (InstalledLists.cpp, HostPlugins.cpp); the caller's lists are appended to ----

    // One entry for each status row of the current user or of all users, with the state of the first mapping.
    KivoStatus getInstalledExtBasicInfo(std::vector<InstalledExtSummary>& summaries) const;

    // Sets an entry for each id, also for one without products.
    KivoStatus getInstalledExtIdProdIdMap(const std::vector<int>& extIds,
                                          std::map<int, std::vector<int>>& productIds) const;

    // The Hylo plug-ins of the products by ascending id, with the versions that they ask of `hostCode`; in the system
    // database only those for all users. A broken record is left out and sets `invalid`; one without any path is
    // also added to `handlesToRemove`. `leavingOut`, whose removal has taken its path already, is passed over.
    KivoStatus fetchInstalledPlugins(const std::vector<int>& productIds, const std::string& hostCode,
                                     std::vector<CMoroPlugin>& plugins, bool& invalid,
                                     std::vector<ExtIdDbInfo>& handlesToRemove,
                                     ExtIdDbInfo leavingOut = kEmptyHandle) const;

    // The current user's own extensions in the active databases, without path, state and host versions.
    KivoStatus getInstalledPlugins(std::vector<CMoroPlugin>& plugins) const;

    // Each plug-in id of the user's database once, with the state of its first mapping and its package as the path.
    Result<std::vector<CMoroPlugin>> getAllUsersInstalledPluginsFromUserDB() const;

    // Looks among the current user's own extensions, in the system database first. The first id that neither
    // database has ends it with kErrDBNotFound.
    KivoStatus getPluginsDbHandleByPluginId(const std::vector<std::string>& pluginIds,
                                            std::vector<std::pair<std::string, ExtIdDbInfo>>& handles) const;

    // The first fills handle, id, kind, install source and enabled flag. The second gives each a status row for
    // another user in the current database, and stops at the first failure.
    KivoStatus getPluginsOfUser(const std::string& sigraGuid, std::vector<CMoroPlugin>& plugins) const;
    KivoStatus migratePluginsOfUser(int userId, const std::vector<CMoroPlugin>& plugins);

    // ---- Plug-in hashes (PluginHashes.cpp), in the system database whichever is current ----

    // Reading or removing a missing entry gives kErrDBNotFound, and reading it empties `hash`.
    KivoStatus getPluginHash(const std::string& pluginId, const std::string& version, std::string& hash) const;
    KivoStatus savePluginHash(const std::string& pluginId, const std::string& version, const std::string& hash);
    KivoStatus removePluginHash(const std::string& pluginId, const std::string& version);

    // ---- The sessions themselves, for the tests of this class and its own files; null when not open ----

    sql::Session* session(DbType type) const {
        return (type == DbType::System ? m_systemSession : m_userSession).get();
    }

    // The system session and, unless the process runs as root outside the custom hook, the user's.
    std::vector<sql::Session*> getActiveDBSessions() const;

    // Where the configuration keys live: the system session in the custom hook, else the user's.
    sql::Session* getActiveUserDBSessions() const;

private:
    void registerConnector();
    static KivoStatus connectDBSession(const std::string& path, DbType type, std::unique_ptr<sql::Session>& session);
    // Opens a user's database file that is fit for use, or answers why not.
    static KivoStatus openUserDatabaseAt(const std::string& path, std::unique_ptr<sql::Session>& session);
    static KivoStatus disconnectDBSession(std::unique_ptr<sql::Session>& session);

    // The frames of Frame.h on the current session.
    KivoStatus read(const sql::Step& step, const sql::Work& work) const;
    KivoStatus write(const sql::Step& step, const sql::Records& records, const sql::Work& work);

    // The same on the system session, whichever is current.
    KivoStatus readSystem(const sql::Step& step, const sql::Work& work) const;
    KivoStatus writeSystem(const sql::Step& step, const sql::Records& records, const sql::Work& work);

    // Reads each active session in turn, up to the first failure, which adds no return data.
    KivoStatus readActive(const char* name, const sql::Work& work) const;

    std::unique_ptr<sql::Session> m_systemSession;
    std::unique_ptr<sql::Session> m_userSession;
    sql::Session* m_session = nullptr;  // the current one
    bool m_isSystemSession = false;
    bool m_connectorRegistered = false;
};

// Short for CKivoDBWrapper::getInstance().
inline CKivoDBWrapper& database() {
    return CKivoDBWrapper::getInstance();
}

}  // namespace CORVANE_KIVO

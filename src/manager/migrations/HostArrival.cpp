/*
 * Brings extensions in line with the products now in the catalogue, after the product list has
 * changed. Stored requirements are matched against the catalogue, and matches that need work are
 * sorted into a Plan before anything is changed. Then missing mappings are added or packages
 * reinstalled, other users' extensions are parked, and those of the current user are enabled. A
 * failure on a single extension is logged and the rest goes on, while a failure to read the
 * requirements ends the run.
 */
#include "manager/migrations/HostArrival.h"

#include <set>

#include "analytics/KivoAnalytics.h"
#include "database/KivoDBWrapper.h"
#include "extensions/HandleOperations.h"
#include "foundation/Identity.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "manager/ExtensionManager.h"
#include "manager/InstallRoad.h"
#include "manager/StateRoads.h"
#include "manager/UserSwitch.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO::HostArrival {
namespace {

// Unlike a handle it keeps the same id of the two databases apart in a set.
struct ExtProdDbInfo {
    ExtIdDbInfo handle() const { return {isSystem, extId}; }

    // Gives std::set its order and its idea of equality, over all three fields. Extension 5 of the
    // user's database and extension 5 of the system one are therefore two entries.
    auto operator<=>(const ExtProdDbInfo&) const = default;  // NOLINT(modernize-use-nullptr): no pointer here

    // The order of the fields matters, as entries are built from a plain brace list of extension,
    // product and database.
    int extId;
    int productId;  // 0 where the work concerns all products of the extension
    bool isSystem;
};

using WorkSet = std::set<ExtProdDbInfo>;

// Filled completely before the first change, so that sorting does not see states that this run has
// already altered. The sets swallow repeated matches.
struct Plan {
    WorkSet toAssociate;
    WorkSet toEnable;
    WorkSet toPark;  // another user's, which come back when that user signs in
};

// Puts a pair of extension and product into at most one set. The checks run in order: a missing
// mapping comes first, then the current user's own parked state, and other users' states count
// only if neither applies. A pair that is mapped and not parked needs no work.
void classify(ExtIdDbInfo handle, int productId, Plan& plan) {
    const auto [isSystem, extId] = handle;
    database().setExtensionDBSession(isSystem);
    const auto mapped = database().isExtProductMapExists(extId, productId);
    auto state = ExtensionState::Unknown;
    // The database call in the argument fills state before this body looks at it. The status is
    // checked first, so a failed read does not count as parked.
    const auto isParked = [&](KivoStatus read) { return read >= 0 && state == ExtensionState::DisabledUninstall; };
    const auto add = [&](WorkSet& work, const char* list, int forProduct) {
        logTrace("CExtensionManager::migrationExtensions:: Adding extId %d in to be %s list on PP install",
                 handle.extID, list);
        // With 0 as the product, an extension parked for products 3 and 4 gives one entry. Missing
        // mappings carry the real product and give two, as each has to be saved.
        work.insert({handle.extID, forProduct, handle.isSystem});
    };

    if (mapped == kErrDBNotFound)
        add(plan.toAssociate, "reinstalled", productId);
    else if (mapped < 0)
        logTrace("CExtensionManager::migrationExtensions:: Unable to find extId %d with PP install", extId);
    else if (isParked(database().getExtensionStatebyProductId(productId, extId, state)))
        add(plan.toEnable, "enabled", 0);
    else if (isParked(database().getExtensionStateByProductIdForOtherUsers(productId, extId, state)))
        add(plan.toPark, "disabled", 0);
}

// It leaves the entry's database selected.
Result<CStructDBExtBasicInfo> readRecord(const ExtProdDbInfo& entry, const char* logPrefix) {
    // Ids are unique only within one database, so the right one has to be selected before the
    // lookup.
    database().setExtensionDBSession(entry.isSystem);
    Result<CStructDBExtBasicInfo> record;
    std::vector<int> productIds;
    record.status = database().getExtBasicInfoById(entry.extId, record.value, productIds);
    if (record.failed())
        logError("%s getExtBasicInfoById() for %d failed, status is %d!", logPrefix, entry.extId, record.status);
    return record;
}

// Turns a status into a yes or no and logs a failure on the way, so that calls can be chained in
// conditions.
bool succeeded(KivoStatus status, const char* step, int extId) {
    if (status < 0)
        logError("%s() failed for extension %d, status is %d!", step, extId, status);
    return status >= 0;
}

KivoStatus enableHylo(ExtIdDbInfo handle) {
    return StateRoads::setExtensionStateAndUpdatePluginsInfoFile(handle, ExtensionState::Enabled, false);
}

// This and the functions below answer whether they changed anything.
bool associateHyloPluginOnAppInstall(const ExtProdDbInfo& entry) {
    // The catalogue is asked again because an entry holds only the id of the product, and the
    // lookup can come back empty.
    const auto product = catalogue().getProductById(entry.productId);
    if (!product || !product->doesSupportCommonHylo()) {
        logDebug(
            "CExtensionManager::associateHyloPluginOnAppInstall:: product %d not found or it does not support HYLO",
            entry.productId);
        return false;
    }
    logTrace("CExtensionManager::associateHyloPluginOnAppInstall:: Associated extId %d on PP install", entry.extId);
    // Reads from the current database, which readRecord has selected for this entry in
    // associateAll.
    auto state = database().getExtState(entry.extId);
    if (state.failed()) {
        logTrace("CExtensionManager::associateHyloPluginOnAppInstall:: getExtState failed on extID %d and setting "
                 "state to enabled by default ",
                 entry.extId);
        // An unreadable state does not prevent the mapping; the extension is then mapped as
        // enabled.
        state.value = ExtensionState::Enabled;
    }
    const auto mapped = database().saveExtProductsStateMap(
        {entry.extId}, {CUtility::getExtensionStateString(state.value)}, {entry.productId}, true);
    if (!succeeded(mapped, "CExtensionManager::associateHyloPluginOnAppInstall::saveExtProductsStateMap", entry.extId))
        return false;
    // For other states the new mapping is enough. An extension that was parked as
    // DisabledUninstall has to be enabled as well, now that a host for it is there, and if that
    // fails the answer is false.
    return state.value != ExtensionState::DisabledUninstall ||
           succeeded(enableHylo(entry.handle()),
                     "CExtensionManager::associateHyloPluginOnAppInstall:: setExtensionStateAndUpdatePluginsInfoFile",
                     entry.extId);
}

bool reinstallTarnPluginOnAppInstall(const CStructDBExtBasicInfo& record, const ExtProdDbInfo& entry) {
    logTrace("CExtensionManager::reinstallTarnPluginOnAppInstall() Installing extId %d on PP install", entry.extId);
    const auto result = reinstall(record);
    if (result.failed())
        logError("CExtensionManager::migrationExtreinstallTarnPluginOnAppInstallensions:: installExtension() failed "
                 "for extension %s, status is %d!",
                 record.FilePath.c_str(), result.status);
    return !result.failed();
}

// Hylo extensions are mapped for each product, while others are installed again from their
// package. If a package matches products 3 and 4, the first entry installs it and the second finds
// its path already in the set. A record without a path is passed over.
bool associateAll(const WorkSet& entries) {
    bool changed = false;
    std::set<std::string> reinstalled;  // one install serves all products of a package
    for (const auto& entry : entries) {
        const auto [status, record] = readRecord(entry, "CExtensionManager:migrationExtensions()");
        if (status < 0)
            continue;
        if (record.ExtType == ExtensionType::Hylo)
            changed |= associateHyloPluginOnAppInstall(entry);
        else if (!record.FilePath.empty() && reinstalled.insert(record.FilePath).second)
            changed |= reinstallTarnPluginOnAppInstall(record, entry);
    }
    return changed;
}

// Turns DisabledUninstall into DisabledSignOut, the state that syncPluginsOnUserSignIn looks for
// when it brings back the extensions of the signed-in user.
bool parkAll(const WorkSet& entries) {
    bool changed = false;
    for (const auto& entry : entries) {
        database().setExtensionDBSession(entry.isSystem);
        logTrace("CExtensionManager::migrationExtensions:: Enabling extId %d on PP install", entry.extId);
        // The compound assignment evaluates its right side in any case, so an earlier success does
        // not skip the remaining entries.
        changed |= succeeded(database().setExtensionStateByExtIdDbInfo(entry.handle(), ExtensionState::DisabledSignOut),
                             "migrationExtensions: setExtensionStateByExtIdDbInfo", entry.extId);
    }
    return changed;
}

// The record is read first because its type decides the route. Hylo extensions go through the call
// that also updates the PluginsInfo file, the others through enableExtension with the user's id
// from the entry's database.
KivoStatus enable(const ExtProdDbInfo& entry) {
    const auto [status, record] = readRecord(entry, "migrationExtensions:");
    if (status < 0)
        return status;
    logTrace("CExtensionManager::migrationExtensions:: Enabling extId %d on PP install", entry.extId);
    const bool isHylo = record.ExtType == ExtensionType::Hylo;
    const int userId = context().currentUser(dbTypeOf(entry.isSystem)).id;
    const auto enabled = isHylo ? enableHylo(entry.handle()) : enableExtension(entry.handle(), {}, userId);
    // Called for its log entry alone; the caller gets the status itself.
    succeeded(enabled,
              isHylo ? "migrationExtensions: setExtensionStateAndUpdatePluginsInfoFile"
                     : "migrationExtensions: enableExtension",
              entry.extId);
    return enabled;
}

// The first enable that fails is left in `refused` for the log; the others are enabled all the same.
bool enableAll(const WorkSet& entries, KivoStatus& refused) {
    // Without work there is no new analytics session and no pair of events.
    if (entries.empty())
        return false;
    const auto analytics = getAnalyticsInstance();
    analytics->setSessionUuid(CUtility::getRandomUuid());
    analytics->setActionSource("appInstall");
    // The init event carries the number of extensions to enable and the complete event the number
    // that were enabled, so 5 and 4 mean one failure.
    analytics->sendEvent("autoEnable", "init", entries.size(), "");
    int enabled = 0;
    for (const auto& entry : entries) {
        const auto status = enable(entry);
        enabled += status >= 0;
        // Relies on the caller to pass in a status that is not negative. Once a failure is stored,
        // later ones no longer replace it.
        if (status < 0 && refused >= 0)
            refused = status;
    }
    analytics->sendEvent("autoEnable", "complete", enabled, "");
    return enabled > 0;
}

}  // namespace

KivoStatus migrationExtensions() {
    logInfo("CExtensionManager:migrationExtensions() Handling migration of extensions on product list update");
    std::vector<std::pair<ExtIdDbInfo, CPavoProductInfo>> requirements;
    // Nothing has been changed at this point, so returning early leaves no half-done work.
    if (const auto status = database().getExtProductInfoList(requirements); status < 0)
        return logFailure(status, "migrationExtensions: getExtProductInfoList() failed, status is %d!");

    Plan plan;
    for (const auto& [handle, requirement] : requirements) {
        // An extension can have several requirements, and one requirement can match several
        // products, so each combination is tried.
        for (const auto& product : catalogue().m_productList) {
            if (product->match(requirement))
                classify(handle, product->m_id, plan);
        }
    }
    bool changed = associateAll(plan.toAssociate);
    // Written as an assignment of its own so that each step runs whatever the earlier ones
    // answered. A short-circuiting or would skip the later ones after a first success.
    changed |= parkAll(plan.toPark);
    KivoStatus refused = kSuccess;
    changed |= enableAll(plan.toEnable, refused);
    // The sync follows the changes, so that it settles the states they have just written for the
    // user who is signed in.
    if (changed) {
        StateRoads::sendRefreshMessage();
        UserSwitch::syncPluginsOnUserSignIn();
    }
    // A migration that a kill cut short between a record and its host's list leaves its repeat nothing else to do.
    if (StateRoads::reconcilePluginsInfoFiles(catalogue().m_productList,
                                              UpdatePluginsInfoFileReason::MigrationExtension) &&
        !changed)
        StateRoads::sendRefreshMessage();
    // A refused enable is only logged. The run still counts as successful, since the other
    // extensions were handled.
    if (refused < 0)
        logFailure(refused, "migrationExtensions: an extension could not be enabled, status is %d!");
    return kSuccess;
}

// Rebuilds the install request from the stored record alone, so it needs a package path there,
// which associateAll checks before it gets here.
MoroStatus reinstall(const CStructDBExtBasicInfo& record) {
    return InstallRoad::installExtension(
        {.packagePath = record.FilePath, .installSource = record.InstallSource, .isReinstall = true});
}

}  // namespace CORVANE_KIVO::HostArrival

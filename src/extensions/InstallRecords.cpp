#include <algorithm>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

#include <Poco/DateTimeFormatter.h>
#include <Poco/LocalDateTime.h>

#include "database/KivoDBWrapper.h"
#include "database/Scopes.h"
#include "extensions/ExtensionBase.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/User.h"
#include "foundation/text/StringUtil.h"
#include "platform/Accounts.h"

namespace CORVANE_KIVO {
namespace {

// What the new version of a Hylo plug-in takes over from the installed one.
struct Inheritance {
    ExtensionState state = ExtensionState::Enabled;
    std::vector<int> userIds;
};

Inheritance inheritanceOf(int extId, const char* name, bool keepsState) {
    Inheritance found;
    if (const auto status = keepsState ? database().getExtensionStateById(extId, found.state) : kSuccess; status < 0) {
        logError(
            "CExtensionBase::saveBasicInfoToDB: getExtensionStateById() failed for extension %s update, status is %d!",
            name, status);
        found.state = ExtensionState::Enabled;
    }
    if (const auto status = database().getUserIdsByExtId(extId, found.userIds); status < 0) {
        logError("CExtensionBase::saveBasicInfoToDB: getUserIdsByExtId() failed for extension %s update, status is %d!",
                 name, status);
        found.userIds = {database().getCurrentUserId()};
    }
    return found;
}

}  // namespace

KivoStatus CExtensionBase::updateDbOnInstall(const std::string& storePath, const DestFiles& files,
                                             const std::string& hash, HashManagerDelegate* hashManager) {
    if (m_extType == ExtensionType::Hylo &&
        std::ranges::none_of(m_supportedProducts, &CProduct::doesSupportCommonHylo)) {
        logInfo("CExtensionBase::updateDBOnInstall: DB update is not required for extension %s...", name());
        return kSuccess;
    }

    ScopedTransaction transaction;
    if (transaction.status() < 0)
        return transaction.status();
    if (const auto status = saveInstallRecords(storePath, files); status < 0)
        return status;
    if (const auto saved = saveHash(hash, hashManager); saved.failed())
        return logAndReturn(saved.status,
                            "CExtensionBase::updateDBOnInstall: saveHash() failed for extId %d, status = %d!", m_extId,
                            saved.status);
    if (const auto status = transaction.commit(); status < 0)
        return logAndReturn(status,
                            "CExtensionBase::updateDBOnInstall: , endTransaction failed for extId %d, status = %d!",
                            m_extId, status);
    logTrace("CExtensionBase::updateDBOnInstall: done for extensions %s...", name());
    return kSuccess;
}

std::optional<std::set<std::string>> CExtensionBase::helperPlacedPaths() const {
    if (m_isSystem)
        return std::nullopt;
    auto placed = database().getHelperPlacedPaths(static_cast<int>(platform::currentAccount().uid), m_pavoInfo.m_name);
    if (placed.failed())
        logError("CExtensionBase: the paths that the helper placed for %s cannot be read, status = %d!", name(),
                 placed.status);
    return std::move(placed.value);
}

HelperPlaces::ForExtension CExtensionBase::forHelper() const {
    std::set<std::string> placed;
    std::set<std::string> placedForOthers;
    if (!context().m_isRunningAsRoot) {
        const auto uid = static_cast<int>(platform::currentAccount().uid);
        auto own = database().getHelperPlacedPaths(uid, m_pavoInfo.m_name);
        auto others = database().getHelperPlacedPathsOfOthers(uid, m_pavoInfo.m_name);
        if (own.failed() || others.failed())
            logError("CExtensionBase: the paths that the helper placed for %s cannot be read, status = %d!", name(),
                     own.failed() ? own.status : others.status);
        placed = std::move(own.value);
        placedForOthers = std::move(others.value);
    }
    return {m_pavoInfo.m_name, placed, placedForOthers};
}

KivoStatus CExtensionBase::saveInstallRecords(const std::string& storePath, const DestFiles& files) {
    const auto announce = [&](const char* what) {
        logTrace("CExtensionBase::updateDBOnInstall: saving %s for extensions %s...", what, name());
    };
    const auto failAs = [&](KivoStatus result, const char* step, KivoStatus status) {
        return logAndReturn(result, "CExtensionBase::updateDBOnInstall: %s() failed for extId %d, status = %d!", step,
                            m_extId, status);
    };

    announce("basic info");
    auto& icon = m_pavoInfo.m_icon;
    const auto iconFile = std::ranges::find_if(files, [&](const CDestFileInfo& file) {
        return !icon.empty() && file.m_isZentuSpecific && file.m_destination.find(icon) != std::string::npos;
    });
    if (iconFile != files.end())
        icon = iconFile->m_destination;
    if (const auto status = saveBasicInfoToDB(storePath); status < 0)
        return logAndReturn(
            kErrSaveBasicInfoFailed,
            "CExtensionBase::updateDBOnInstall: saveBasicInfoToDB() failed for ext \"%s\", status = %d!", name(),
            status);

    announce("ext-product-info");
    if (const auto status = database().saveExtProductInfoList(m_extId, m_pavoInfo.m_products); status < 0)
        return failAs(kErrSaveProductInfoFailed, "saveExtProductInfoList", status);
    announce("pavo-file-info");
    if (const auto status = savePavoFileInfoToDB(); status < 0)
        return failAs(kErrSavePavoFileInfoFailed, "saveExtPavoFileInfo", status);
    if (const auto status = saveCustomTokens(); status < 0)
        return logFailure(status, "CExtensionBase::updateDBOnInstall: saveCustomTokens() failed, status = %d!");
    announce("installed files");
    if (const auto status = saveInstalledFiles(files); status < 0)
        return failAs(kErrSaveInstalledFilesFailed, "saveInstalledFiles", status);
    if (const auto status = removeRetiredRows(files); status < 0)
        return failAs(kErrSaveInstalledFilesFailed, "removeFilePath", status);
    if (const auto status = saveResources(); status < 0)
        return logFailure(status, "CExtensionBase::updateDBOnInstall: saveResources() failed, status = %d!");
    if (const auto status = updateExtensionDependencies(); status < 0)
        return logFailure(status,
                          "CExtensionBase::updateDBOnInstall: updateExtensionDependencies() failed, status = %d!");
    return kSuccess;
}

// Each pass of an install for all users has placed files of its own, and all of them belong to the one record. The
// first pass keeps the rows of the other homes as well: their own passes retire there what the new version drops.
KivoStatus CExtensionBase::saveInstalledFiles(const DestFiles& files) {
    if (!m_forAllFlag.isForAll || m_extType == ExtensionType::Hylo)
        return database().saveInstalledFiles(m_extId, files);
    DestFiles all;
    if (const auto status = database().getInstalledFiles(m_extId, all); status < 0)
        return status;
    if (!m_isLaterPass)
        std::erase_if(
            all, [&, homes = homesServed()](const CDestFileInfo& file) { return !liesInAnotherHome(file, homes); });
    all.insert(all.end(), files.begin(), files.end());
    return database().saveInstalledFiles(m_extId, all);
}

// A path of the earlier version that the new one writes again keeps its row. Only the retired paths are indexed: a
// first install, however large, retires none.
KivoStatus CExtensionBase::removeRetiredRows(const DestFiles& files) {
    const auto retiredRecords = std::exchange(m_retiredRecords, {});
    if (retiredRecords.empty())
        return kSuccess;
    std::unordered_set<std::string> retired;
    for (const auto& record : retiredRecords)
        retired.insert(utils::CStringUtil::toLower(record.m_destination));
    for (const auto& file : files)
        retired.erase(utils::CStringUtil::toLower(file.m_destination));
    std::vector<int> unneeded;
    for (const auto& record : retiredRecords) {
        if (retired.contains(utils::CStringUtil::toLower(record.m_destination)))
            unneeded.push_back(record.m_fileId);
    }
    return unneeded.empty() ? kSuccess : database().removeFilePaths(unneeded);
}

CStructDBExtBasicInfo CExtensionBase::makeRecord(const std::string& storePath) const {
    const auto& info = m_pavoInfo;
    const bool isForEveryone = m_forAllFlag.isForAll || (m_isSystem && m_extType == ExtensionType::Hylo);
    const auto descriptionFolder = storePath.substr(0, storePath.rfind('/') + 1) + info.m_name + ".pavo.dir/";
    // An account's own record in the machine's database names her, and so tells it from root's.
    const bool isAccountsOwn = m_isSystem && !isForEveryone && !context().m_isRunningAsRoot;
    return {.UserID = isForEveryone ? kAllUsersId : database().getCurrentUserId(),
            .FilePath = storePath,
            .ExtName = info.m_name,
            .ExtIDInFile = info.m_id,
            .ExtVersion = info.m_version,
            .AuthorName = info.m_authorName,
            .ExtDestType = m_destType,
            .Multilingual = info.m_multilingual,
            .Enabled = 1,
            .PreInstalled = m_isPreInstalled,
            .NeedRestart = info.m_needRestart,
            .ShowFiles = info.m_showFiles,
            .SpecialType = info.m_specialType,
            .ForceQuit = info.m_forceQuit,
            .Icon = info.m_icon,
            .InstalledTime = Poco::DateTimeFormatter::format(Poco::LocalDateTime(), "%Y-%m-%d %H:%M:%S"),
            .DescText = info.m_descText,
            .DescHref = info.m_descHref,
            .DescSource = info.m_descSource.empty() ? "" : descriptionFolder + info.m_descSource,
            .UpdateURL = info.m_updateUrl,
            .UpdateMethod = info.m_updateMethod,
            .EULA = info.m_eulaText,
            .UIAccess = info.m_uiAccessText,
            .ConfigChanges = info.m_configChanges,
            .Account = isAccountsOwn ? platform::currentAccount().login : std::string(),
            .ExtType = m_extType,
            .InstallSource = m_installSource};
}

KivoStatus CExtensionBase::saveBasicInfoToDB(const std::string& storePath) {
    const bool isRoot = context().m_isRunningAsRoot;
    const auto record = makeRecord(storePath);
    logInfo(":CExtensionBase::saveBasicInfoToDB, IsRunningAsRoot %d and userID is %d", isRoot, record.UserID);

    const bool existed = m_extId > 0;
    Inheritance mappings;
    if (!existed) {
        mappings.userIds = {record.UserID};
    } else if (m_extType != ExtensionType::Hylo) {
        mappings.state = m_isEnabled ? ExtensionState::Enabled : m_foundState;
    } else {
        const bool isMigration = m_installSource == kSourceMigration;
        mappings = inheritanceOf(m_extId, name(), !isMigration);
        // The old version keeps its record for as long as a running host needs it.
        if (!isRoot && !isMigration)
            m_extId = -1;
    }

    const auto fail = [&](const char* step, KivoStatus status) {
        return logAndReturn(status, "CExtensionBase::%s() failed for extension %s, status is %d!", step, name(),
                            status);
    };
    if (const auto status = database().saveExtBasicInfo(record, m_extId); status < 0)
        return fail("saveBasicInfoToDB: saveExtBasicInfo", status);
    if (const auto status = saveSupportedProductsForExtension(mappings.state); status < 0)
        return fail("saveBasicInfoToDB: saveSupportedProductsForExtension", status);

    if (isRoot && existed && !m_forAllFlag.isForAll) {
        logInfo("CExtensionBase::saveBasicInfoToDB: returning as this is an update scenario and further processing not "
                "required for extension %s",
                name());
        return kSuccess;
    }
    for (const int userId : std::set(mappings.userIds.begin(), mappings.userIds.end())) {
        if (const auto status = database().saveExtensionStatus(m_extId, userId, true); status < 0)
            return fail("saveExtensionStatus", status);
    }
    return kSuccess;
}

KivoStatus CExtensionBase::saveSupportedProductsForExtension(ExtensionState state) {
    std::set<int> productIds;
    for (const auto& product : m_supportedProducts)
        productIds.insert(product->m_id);
    if (productIds.empty()) {
        if (m_extType == ExtensionType::Hylo)
            return kErrNoSupportedProduct;
        productIds.insert(kVirtualProductId);
    }
    return database().saveExtProductsStateMap(std::vector(productIds.size(), m_extId),
                                              std::vector(productIds.size(), CUtility::getExtensionStateString(state)),
                                              {productIds.begin(), productIds.end()}, false);
}

KivoStatus CExtensionBase::updateDBOnEnable() {
    return storeState(ExtensionState::Enabled);
}

KivoStatus CExtensionBase::updateDBOnDisable(ExtensionState state) {
    return storeState(state);
}

// The state and the files commit together where this process writes the records itself: a kill before the files are
// in place leaves the earlier state, so that the host's repeat does the whole switch again. The helper's batch would
// hold the state back from the files, which are written from the records.
KivoStatus CExtensionBase::storeState(ExtensionState state) {
    const ScopedSession session(m_isSystem);
    std::optional<ScopedTransaction> together;
    if (!m_isSystem || context().m_isRunningAsRoot) {
        together.emplace();
        if (together->status() < 0)
            return together->status();
    }
    const auto stored = database().setExtensionStateByExtIdDbInfo(getDBInfo(), state);
    if (stored < 0)
        return stored;
    // A plug-in whose hosts are all gone has no file to rewrite.
    const auto rewritten = updatePluginsInfoFileForProducts(UpdatePluginsInfoFileReason::SetState);
    // The state stays stored when a file cannot be rewritten.
    if (const auto committed = together ? together->commit() : kSuccess; committed < 0)
        return committed;
    return rewritten < 0 && rewritten != kErrNoSupportedProduct ? rewritten : stored;
}

// Whose a record of the machine's database is comes from the record: an account's own install there keeps her login in
// it, and a record without one is root's, his own or his for all users, which he may change through any host. Where the
// files lie tells nothing, since a home may hold machine places, and the status rows tell nothing either: an account's
// own record has the all-users row too while her row in the machine's database is not known. A record that cannot be
// read is not hers.
bool CExtensionBase::servesOtherAccounts() const {
    if (context().m_isRunningAsRoot || !m_isSystem || m_extId < 1 || m_extType == ExtensionType::Hylo)
        return false;
    CStructDBExtBasicInfo record;
    std::vector<int> productIds;
    if (database().getExtBasicInfoById(m_extId, record, productIds) < 0)
        return true;
    const auto self = platform::currentAccount();
    return record.Account.empty() ? self.uid != 0 : record.Account != self.login;
}

// An account's call that would change what serves the others too is refused before it changes anything.
KivoStatus CExtensionBase::refuseForOtherAccounts(const char* operation, KivoStatus status) const {
    return logAndReturn(status,
                        "CExtensionBase::%s: extension %s serves other accounts too, only root may change it, "
                        "status = %d!",
                        operation, name(), status);
}

KivoStatus CExtensionBase::refuseChangeOfWhatServesOthers(const char* operation) const {
    return servesOtherAccounts() ? refuseForOtherAccounts(operation, kErrNotRunningAsRoot) : kSuccess;
}

KivoStatus CExtensionBase::updateDBOnUninstall(HashManagerDelegate* hashManager) {
    logDebug("CExtensionBase::updateDBOnUninstall");
    const auto status = database().removeExtension(m_extId);
    removeHash(hashManager);
    return status;
}

}  // namespace CORVANE_KIVO

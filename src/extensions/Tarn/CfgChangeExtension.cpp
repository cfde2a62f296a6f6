#include "extensions/Tarn/CfgChangeExtension.h"

#include <algorithm>

#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/User.h"
#include "platform/System.h"

namespace CORVANE_KIVO {

MoroStatus CCfgChangeExtension::validateExtension(const InstallRequest& request, UpdateInfo& info, bool& isEnabled) {
    if (auto result = COrdinaryExtension::validateExtension(request, info, isEnabled); result.failed())
        return result;
    return {parseCfgChange(false)};
}

// A version that stays disabled adds nothing, and its record says so: what an earlier version added does not hold for
// it.
KivoStatus CCfgChangeExtension::postProcessForInstall() {
    m_installRecord.reset();
    if (const auto status = parseCfgChange(false); status < 0)
        return status;
    if (const auto status = takeBackPending([this](HostRecord& record) { return asPackageOwner(record); }); status < 0)
        return status;
    m_installRecord.emplace(HostRecord::Use::Apply, getDBInfo());
    m_installRecord->keepsPendingAs(m_pavoInfo.m_name, m_pavoInfo.m_configChanges);
    return m_isEnabled ? applyChanges(*m_installRecord) : kSuccess;
}

// One installed before records were kept starts its record here.
KivoStatus CCfgChangeExtension::postProcessForEnable() {
    if (const auto status = parseCfgChange(false); status < 0)
        return status;
    if (const auto status = takeBackPending([this](HostRecord& record) { return asPackageOwner(record); }); status < 0)
        return status;
    auto stored = database().getHostEntries(m_extId);
    if (stored.failed() && stored.status != kErrDBNotFound)
        return logFailure(stored.status, "CCfgChangeExtension::postProcessForEnable: the record cannot be read, %d");
    HostRecord record(HostRecord::Use::Restore, getDBInfo(), stored.failed() ? HostEntries() : std::move(stored.value));
    record.keepsPendingAs(m_pavoInfo.m_name, m_pavoInfo.m_configChanges);
    if (const auto status = applyChanges(record); status < 0)
        return status;
    if (const auto status = database().saveHostEntries(m_extId, record.entries(), true); status < 0)
        return status;
    PendingEdits(m_pavoInfo.m_name).remove();
    return kSuccess;
}

// The record starts afresh only where the earlier version's edits were taken out. A repeated install adds only what is
// missing, and what it finds there, in any home, is still this extension's.
KivoStatus CCfgChangeExtension::saveResources() {
    if (const auto status = COrdinaryExtension::saveResources(); status < 0 || !m_installRecord)
        return status;
    return database().saveHostEntries(m_extId, m_installRecord->entries(), !isLaterPass() && hostEdits().hasTakenOut);
}

// A kill before the commit rolls the record back, and the note is then all that tells the repeat what to take back.
KivoStatus CCfgChangeExtension::updateDbOnInstall(const std::string& storePath, const DestFiles& files,
                                                  const std::string& hash, HashManagerDelegate* hashManager) {
    const auto status = COrdinaryExtension::updateDbOnInstall(storePath, files, hash, hashManager);
    if (status >= 0 && m_installRecord && m_isEnabled) {
        platform::checkpoint("host-edits-recorded");
        PendingEdits(m_pavoInfo.m_name).remove();
    }
    return status;
}

KivoStatus CCfgChangeExtension::parseCfgChange(bool fromDB) {
    CStructDBExtBasicInfo record;
    if (std::vector<int> productIds; fromDB) {
        if (const auto status = database().getExtBasicInfoById(m_extId, record, productIds); status < 0)
            return status;
    }
    const auto& text = fromDB ? record.ConfigChanges : m_pavoInfo.m_configChanges;
    const bool isDescriptors = text == m_pavoInfo.m_configChanges;
    if (text.empty() || (isDescriptors ? m_hasParsedDescriptor : text == m_parsedText))
        return kSuccess;
    m_hasParsedDescriptor = false;
    m_parsedText.reset();
    const auto status = m_configurationChange.parse(text);
    if (status >= 0 && isDescriptors)
        m_hasParsedDescriptor = true;
    else if (status >= 0)
        m_parsedText = text;
    return status;
}

KivoStatus CCfgChangeExtension::applyChanges(HostRecord& record) {
    return m_configurationChange.install(asPackageOwner(record)).status;
}

// The install's record holds only what it added, so what was there before stays. An update's earlier version is
// applied again by its own record wherever the update took it back, unless it was disabled and so had nothing in the
// hosts' files. A version installed disabled added nothing.
KivoStatus CCfgChangeExtension::undoHostEditsOfFailedInstall(HostEdits done) {
    if (m_isEnabled && done.hasAdded && m_installRecord) {
        HostRecord added(HostRecord::Use::Revert, getDBInfo(), m_installRecord->entries());
        if (const auto status = m_configurationChange.unInstall(asPackageOwner(added)); status < 0)
            return status;
        PendingEdits(m_pavoInfo.m_name).remove();
    }
    return done.hasTakenOut && wasEnabledBefore() ? editAsRecorded(HostRecord::Use::Restore, true) : kSuccess;
}

// Without a record everything that the changes name is taken back or put back, as before records were kept.
KivoStatus CCfgChangeExtension::editAsRecorded(HostRecord::Use use, bool isWholeRecord) {
    if (const auto status = takeBackPending([this](HostRecord& record) {
            auto owner = asOwner(true);
            owner.record = &record;
            return owner;
        });
        status < 0)
        return status;
    if (const auto status = parseCfgChange(true); status < 0)
        return status;
    const auto edit = [this, use](const ChangeOwner& owner) {
        return use == HostRecord::Use::Revert ? m_configurationChange.unInstall(owner)
                                              : m_configurationChange.install(owner).status;
    };
    auto owner = asOwner(true);
    auto stored = database().getHostEntries(m_extId);
    if (stored.failed() && stored.status != kErrDBNotFound)
        return logFailure(stored.status, "CCfgChangeExtension::editAsRecorded: the record cannot be read, %d");
    if (stored.failed())
        return edit(owner);
    HostRecord record(use, getDBInfo(), std::move(stored.value));
    owner.record = &record;
    if (const auto status = edit(owner); status < 0 || !isWholeRecord)
        return status;
    return editInOtherHomes(owner, edit);
}

// A removal, or the first pass of an update, ends the whole record, and an install for all users recorded what it added
// to each user's files; a later pass of the update would take back what the first one added. Only root may edit
// other users' files. Root's own home is no account's, but root's own install recorded what it added there.
KivoStatus CCfgChangeExtension::editInOtherHomes(ChangeOwner owner,
                                                 const std::function<KivoStatus(const ChangeOwner&)>& edit) {
    if (!context().m_isRunningAsRoot || isLaterPass())
        return kSuccess;
    const auto [listed, accounts] = utils::CFileUtils::fetchAllMachineUsersInfo();
    if (listed < 0 && listed != kErrNoMachineUsers)
        logError("CCfgChangeExtension::editInOtherHomes: the accounts cannot be listed, status = %d", listed);
    std::vector<std::string> homes{context().gethomeFolder()};
    for (const auto& account : accounts)
        homes.push_back(account.m_homeFolder);
    const auto edited = owner.otherHome.value_or(homes.front());
    for (const auto& home : homes) {
        if (home.empty() || home == edited || !owner.record->namesFileWithin(home) ||
            std::ranges::count(m_homesLeftAlone, home) != 0)
            continue;
        owner.otherHome = home;
        if (const auto status = edit(owner); status < 0)
            return status;
    }
    return kSuccess;
}

// A call that was killed before the record held what it added left it pending, and this call starts from the files as
// they were before that one: the changes that added it take it back.
KivoStatus CCfgChangeExtension::takeBackPending(const std::function<ChangeOwner(HostRecord&)>& ownerOf) {
    const PendingEdits pending(m_pavoInfo.m_name);
    auto kept = pending.read();
    if (kept.changes.empty())
        return kSuccess;
    if (isPendingRecorded(kept)) {
        pending.remove();
        return kSuccess;
    }
    auto& [changes, entries] = kept;
    CExtConfigurationChange added;
    if (added.parse(changes) >= 0) {
        HostRecord record(HostRecord::Use::Revert, getDBInfo(), std::move(entries));
        if (const auto status = added.unInstall(ownerOf(record)); status < 0)
            return logFailure(status, "CCfgChangeExtension::takeBackPending: what a killed call added stays, %d");
    }
    pending.remove();
    return kSuccess;
}

// The call that wrote the note was killed after it committed the record that holds what the note keeps.
bool CCfgChangeExtension::isPendingRecorded(const PendingEdits::Kept& kept) const {
    if (m_extId <= 0)
        return false;
    const auto stored = database().getHostEntries(m_extId);
    return !stored.failed() && PendingEdits::isHeldBy(kept, stored.value);
}

void CCfgChangeExtension::clearNotesOfCommittedCall() {
    const PendingEdits pending(m_pavoInfo.m_name);
    if (const auto kept = pending.read(); !kept.changes.empty() && isPendingRecorded(kept))
        pending.remove();
}

ChangeOwner CCfgChangeExtension::asOwner(bool fromDB) const {
    ChangeOwner owner{m_pavoInfo.m_name, [this, fromDB](const std::string& family) {
                          return getSupportedProductsForConfigrationChanges(fromDB, family);
                      }};
    if (m_forAllFlag.isForAll || m_forAllFlag.isForOtherUser)
        owner.otherHome = m_user.m_homeFolder;
    return owner;
}

// The new version's changes go to the files of the user whom the install serves.
ChangeOwner CCfgChangeExtension::asPackageOwner(HostRecord& record) const {
    auto owner = asOwner(false);
    if (context().m_isSysteDBReadOnly && !m_user.m_homeFolder.empty())
        owner.otherHome = m_user.m_homeFolder;
    owner.record = &record;
    return owner;
}

}  // namespace CORVANE_KIVO

#include "extensions/Tarn/CfgChangeExtension.h"

#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {

// An extension installed disabled has no record until its first enable.
KivoStatus CCfgChangeExtension::postProcessForInstall() {
    if (const auto status = parseCfgChange(false); status < 0 || !m_isEnabled)
        return status;
    m_installRecord.emplace(HostRecord::Use::Apply, getDBInfo());
    return applyChanges(*m_installRecord);
}

// One installed before records were kept gets its record now.
KivoStatus CCfgChangeExtension::postProcessForEnable() {
    if (const auto status = parseCfgChange(false); status < 0)
        return status;
    auto stored = database().getHostEntries(m_extId);
    if (stored.failed() && stored.status != kErrDBNotFound)
        return logFailure(stored.status, "CCfgChangeExtension::postProcessForEnable: the record cannot be read, %d");
    if (!stored.failed()) {
        HostRecord record(HostRecord::Use::Restore, getDBInfo(), std::move(stored.value));
        return applyChanges(record);
    }
    HostRecord record(HostRecord::Use::Apply, getDBInfo());
    const auto status = applyChanges(record);
    return status < 0 ? status : database().saveHostEntries(m_extId, record.entries(), true);
}

KivoStatus CCfgChangeExtension::saveResources() {
    if (const auto status = COrdinaryExtension::saveResources(); status < 0 || !m_installRecord)
        return status;
    return database().saveHostEntries(m_extId, m_installRecord->entries(), !isLaterPass());
}

KivoStatus CCfgChangeExtension::parseCfgChange(bool fromDB) {
    CStructDBExtBasicInfo record;
    if (std::vector<int> productIds; fromDB) {
        if (const auto status = database().getExtBasicInfoById(m_extId, record, productIds); status < 0)
            return status;
    }
    const auto& text = fromDB ? record.ConfigChanges : m_pavoInfo.m_configChanges;
    return text.empty() ? kSuccess : m_configurationChange.parse(text);
}

KivoStatus CCfgChangeExtension::applyChanges(HostRecord& record) {
    auto owner = asOwner(false);
    if (context().m_isSysteDBReadOnly && !m_user.m_homeFolder.empty())
        owner.otherHome = m_user.m_homeFolder;
    owner.record = &record;
    return m_configurationChange.install(owner).status;
}

// Without a record everything that the changes name is taken back, as before records were kept.
KivoStatus CCfgChangeExtension::revertChanges() {
    if (const auto status = parseCfgChange(true); status < 0)
        return status;
    auto owner = asOwner(true);
    auto stored = database().getHostEntries(m_extId);
    if (stored.failed() && stored.status != kErrDBNotFound)
        return logFailure(stored.status, "CCfgChangeExtension::revertChanges: the record cannot be read, %d");
    std::optional<HostRecord> record;
    if (!stored.failed())
        owner.record = &record.emplace(HostRecord::Use::Revert, getDBInfo(), std::move(stored.value));
    return m_configurationChange.unInstall(owner);
}

ChangeOwner CCfgChangeExtension::asOwner(bool fromDB) const {
    ChangeOwner owner{m_pavoInfo.m_name, [this, fromDB](const std::string& family) {
                          return getSupportedProductsForConfigrationChanges(fromDB, family);
                      }};
    if (m_forAllFlag.isForAll || m_forAllFlag.isForOtherUser)
        owner.otherHome = m_user.m_homeFolder;
    return owner;
}

}  // namespace CORVANE_KIVO

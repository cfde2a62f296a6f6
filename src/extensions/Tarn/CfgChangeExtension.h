#pragma once

#include <functional>
#include <optional>

#include "extensions/Tarn/OrdinaryExtension.h"
#include "hostconfig/changes/ExtConfigurationChange.h"
#include "hostconfig/changes/HostRecord.h"

namespace CORVANE_KIVO {

// An ordinary package that also changes its products' own configuration files for as long as it is enabled. What the
// changes added is recorded with the extension, so that taking them back leaves the hosts' own entries, and those
// that another enabled extension needs, where they are.
class CCfgChangeExtension final : public COrdinaryExtension {
public:
    using COrdinaryExtension::COrdinaryExtension;

private:
    // A package whose changes cannot be read is refused before anything is placed.
    MoroStatus validateExtension(const InstallRequest& request, UpdateInfo& info, bool& isEnabled) override;
    KivoStatus postProcessForInstall() override;
    KivoStatus postProcessForEnable() override;

    // These two go by the record, so that an update takes back the older version's changes.
    KivoStatus postProcessForDisable() override { return editAsRecorded(HostRecord::Use::Revert, false); }
    KivoStatus postProcessForUninstall() override { return editAsRecorded(HostRecord::Use::Revert, true); }
    KivoStatus undoHostEditsOfFailedInstall(HostEdits done) override;
    void clearNotesOfCommittedCall() override;

    // The install's record, once the extension has its row.
    KivoStatus saveResources() override;
    // The note of what the install added goes only once the record that holds it is committed.
    KivoStatus updateDbOnInstall(const std::string& storePath, const DestFiles& files, const std::string& hash,
                                 HashManagerDelegate* hashManager) override;

    KivoStatus parseCfgChange(bool fromDB);
    KivoStatus applyChanges(HostRecord& record);
    KivoStatus editAsRecorded(HostRecord::Use use, bool isWholeRecord);
    KivoStatus editInOtherHomes(ChangeOwner owner, const std::function<KivoStatus(const ChangeOwner&)>& edit);
    KivoStatus takeBackPending(const std::function<ChangeOwner(HostRecord&)>& ownerOf);
    bool isPendingRecorded(const PendingEdits::Kept& kept) const;
    ChangeOwner asOwner(bool fromDB) const;
    ChangeOwner asPackageOwner(HostRecord& record) const;

    CExtConfigurationChange m_configurationChange;
    // What m_configurationChange holds, so that it is not parsed again: the descriptor's own changes, which may run to
    // megabytes and are not copied, or another text.
    bool m_hasParsedDescriptor = false;
    std::optional<std::string> m_parsedText;
    std::optional<HostRecord> m_installRecord;
};

}  // namespace CORVANE_KIVO

#pragma once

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
    KivoStatus postProcessForInstall() override;
    KivoStatus postProcessForEnable() override;

    // These two go by the record, so that an update takes back the older version's changes.
    KivoStatus postProcessForDisable() override { return revertChanges(false); }
    KivoStatus postProcessForUninstall() override { return revertChanges(true); }

    // The install's record, once the extension has its row.
    KivoStatus saveResources() override;

    KivoStatus parseCfgChange(bool fromDB);
    KivoStatus applyChanges(HostRecord& record);
    KivoStatus revertChanges(bool isRemoval);
    KivoStatus revertInOtherHomes(ChangeOwner owner);
    ChangeOwner asOwner(bool fromDB) const;

    CExtConfigurationChange m_configurationChange;
    std::optional<HostRecord> m_installRecord;
};

}  // namespace CORVANE_KIVO

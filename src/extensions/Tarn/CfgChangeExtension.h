#pragma once

#include "extensions/Tarn/OrdinaryExtension.h"
#include "hostconfig/changes/ExtConfigurationChange.h"

namespace CORVANE_KIVO {

// An ordinary package that also changes its products' own configuration files for as long as it is enabled.
class CCfgChangeExtension final : public COrdinaryExtension {
public:
    using COrdinaryExtension::COrdinaryExtension;

private:
    KivoStatus postProcessForInstall() override;
    KivoStatus postProcessForEnable() override;

    // These two go by the record, so that an update takes back the older version's changes.
    KivoStatus postProcessForDisable() override { return revertChanges(); }
    KivoStatus postProcessForUninstall() override { return revertChanges(); }

    KivoStatus parseCfgChange(bool fromDB);
    KivoStatus revertChanges();
    ChangeOwner asOwner(bool fromDB) const;

    CExtConfigurationChange m_configurationChange;
};

}  // namespace CORVANE_KIVO

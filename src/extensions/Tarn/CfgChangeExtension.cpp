#include "extensions/Tarn/CfgChangeExtension.h"

#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"

namespace CORVANE_KIVO {

KivoStatus CCfgChangeExtension::postProcessForInstall() {
    return m_isEnabled ? postProcessForEnable() : parseCfgChange(false);
}

KivoStatus CCfgChangeExtension::postProcessForEnable() {
    if (const auto status = parseCfgChange(false); status < 0)
        return status;
    auto owner = asOwner(false);
    if (context().m_isSysteDBReadOnly && !m_user.m_homeFolder.empty())
        owner.otherHome = m_user.m_homeFolder;
    return m_configurationChange.install(owner).status;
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

KivoStatus CCfgChangeExtension::revertChanges() {
    const auto status = parseCfgChange(true);
    return status < 0 ? status : m_configurationChange.unInstall(asOwner(true));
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

#include "foundation/TokenManager.h"

#include "foundation/ReturnData.h"
#include "foundation/text/StringUtil.h"
#include "platform/Folders.h"
#include "platform/Root.h"

namespace CORVANE_KIVO {

void CKivoTokenManager::init() {
    using platform::MachineFolder;
    using platform::standardFolder;
    using platform::UserFolder;

    const auto userData = standardFolder(UserFolder::ApplicationSupport);
    const auto sharedData = standardFolder(MachineFolder::ApplicationSupport);
    m_tokens = {
        {"$system", platform::realPath("/system")},
        {"$fonts", standardFolder(MachineFolder::Library) + "/Fonts"},
        {kTokenUserHomeFolder, standardFolder(UserFolder::Home)},
        {kTokenUserDataFolder, userData},
        {kTokenSharedDataFolder, sharedData},
        {"$sharedtulmdatafolder", sharedData},
        {kTokenUserLibraryFolder, standardFolder(UserFolder::Library)},
        {"$userroamingfolder", userData},
        {"$userdocumentfolder", standardFolder(UserFolder::Documents)},
        {"$userdesktopfolder", standardFolder(UserFolder::Desktop)},
        {"$usersharedfolder", standardFolder(MachineFolder::Users) + "/Shared"},
        {"$downloads", standardFolder(UserFolder::Downloads)},
        {"$sharedcommondatafolder", sharedData},
        {"$applicationsupport", sharedData},
        {"$corvanecommon", sharedData + "/Corvane"},
        {"$resourceroot", sharedData + "/Corvane/MORO"},
        {"$startupscripts", sharedData + "/Corvane/Startup Scripts ORLENN"},
        {"$quimbaplug-ins", sharedData + "/Corvane/Common/Plug-ins/7.0/Quimba"},
    };
}

KivoStatus CKivoTokenManager::getTokenValue(const std::string& token, std::string& value) const {
    const auto found = m_tokens.find(utils::CStringUtil::toLower(token));
    if (found == m_tokens.end()) {
        addReturnData(kReturnToken, token);
        return kErrTokenNotFound;
    }
    value = found->second;
    return kSuccess;
}

std::vector<std::string> CKivoTokenManager::values() const {
    std::vector<std::string> found;
    for (const auto& [token, value] : m_tokens)
        found.push_back(value);
    return found;
}

}  // namespace CORVANE_KIVO

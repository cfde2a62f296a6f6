#include "foundation/User.h"

#include "platform/Accounts.h"
#include "platform/Root.h"

namespace CORVANE_KIVO::utils::CFileUtils {
namespace {

bool isPerson(const platform::Account& account) {
    const auto home = platform::machinePath(account.home);
    return !account.login.starts_with('_') && !home.empty() && home != "/var/root" && home != "/var/empty";
}

}  // namespace

Result<std::vector<CKivoUser>> fetchAllMachineUsersInfo() {
    std::vector<CKivoUser> users;
    for (const auto& account : platform::accounts()) {
        if (isPerson(account))
            users.push_back({.m_homeFolder = account.home, .m_userName = account.login, .m_uid = account.uid});
    }
    return {users.empty() ? kErrNoMachineUsers : kSuccess, std::move(users)};
}

const CKivoUser* homeOwnerOf(const std::string& path, const std::vector<CKivoUser>& accounts) {
    const CKivoUser* owner = nullptr;
    for (const auto& account : accounts) {
        if (!account.m_homeFolder.empty() && platform::isWithin(path, account.m_homeFolder) &&
            (!owner || account.m_homeFolder.size() > owner->m_homeFolder.size()))
            owner = &account;
    }
    return owner;
}

std::string getUserName() {
    static const auto login = platform::currentAccount().login;
    return login;
}

}  // namespace CORVANE_KIVO::utils::CFileUtils

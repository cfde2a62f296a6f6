#include "foundation/User.h"

#include <algorithm>

#include "platform/Accounts.h"
#include "platform/Root.h"

namespace CORVANE_KIVO::utils::CFileUtils {
namespace {

// Folders of the machine that are no one's home, even where an account's home lies above them. A home inside one of
// them (root's) is nearer to its paths and so holds them.
constexpr const char* kMachinePlaces[] = {"/Applications", "/Library", "/System", "/Users/Shared", "/opt",
                                          "/private",      "/tmp",     "/usr",    "/var"};

size_t machinePlaceDepth(const std::string& path) {
    size_t depth = 0;
    for (const char* place : kMachinePlaces) {
        if (const auto folder = platform::realPath(place); platform::isWithin(path, folder))
            depth = std::max(depth, folder.size());
    }
    return depth;
}

// A home that is or holds a machine place, such as "/", "/Users" or the shared folder, is no home to make files in.
bool holdsMachinePlace(const std::string& home) {
    return std::ranges::any_of(kMachinePlaces, [&](const char* place) {
        return platform::isWithin(platform::realPath(place), home) ||
               platform::isWithin(home, platform::realPath(place));
    });
}

bool isPerson(const platform::Account& account) {
    const auto home = platform::machinePath(account.home);
    return !account.login.starts_with('_') && !home.empty() && home != "/var/root" && home != "/var/empty" &&
           !holdsMachinePlace(account.home);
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

bool homeHolds(const std::string& home, const std::string& path) {
    return !home.empty() && platform::isWithin(path, home) && home.size() > machinePlaceDepth(path);
}

const CKivoUser* homeOwnerOf(const std::string& path, const std::vector<CKivoUser>& accounts) {
    const CKivoUser* owner = nullptr;
    for (const auto& account : accounts) {
        if (homeHolds(account.m_homeFolder, path) &&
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

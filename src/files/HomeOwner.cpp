#include "files/HomeOwner.h"

#include "foundation/User.h"
#include "platform/Root.h"

namespace CORVANE_KIVO {

ActingAsHomeOwner::ActingAsHomeOwner(const std::string& path) {
    const auto self = platform::currentAccount();
    if (self.uid != 0)
        return;
    for (auto& account : platform::accounts()) {
        if (account.uid != self.uid && utils::CFileUtils::homeHolds(account.home, path)) {
            m_account.emplace(std::move(account));
            return;
        }
    }
}

}  // namespace CORVANE_KIVO

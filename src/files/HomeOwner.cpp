#include "files/HomeOwner.h"

#include "platform/Root.h"

namespace CORVANE_KIVO {

ActingAsHomeOwner::ActingAsHomeOwner(const std::string& path) {
    const auto self = platform::currentAccount();
    if (self.uid != 0)
        return;
    for (auto& account : platform::accounts()) {
        if (account.uid != self.uid && !account.home.empty() && platform::isWithin(path, account.home)) {
            m_account.emplace(std::move(account));
            return;
        }
    }
}

}  // namespace CORVANE_KIVO

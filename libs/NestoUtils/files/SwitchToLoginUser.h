#pragma once

#include <optional>
#include <utility>

#include "platform/Accounts.h"

namespace NestoUtils {

// While it lives, the calling thread acts as the login user: the one at the console or, when nobody is, the
// process's own. Other threads are not affected, and guards nest.
class SwitchToLoginUser {
public:
    SwitchToLoginUser() {
        if (auto user = platform::consoleUser())
            m_account.emplace(std::move(*user));
    }

private:
    std::optional<platform::ScopedAccount> m_account;
};

}  // namespace NestoUtils

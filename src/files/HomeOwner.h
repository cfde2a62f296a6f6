// Root's acts in a user's home, done as that user.
#pragma once

#include <optional>
#include <string>

#include "platform/Accounts.h"

namespace CORVANE_KIVO {

// While it lives, a thread of a process that runs as root reaches and makes the files of the home that holds `path` as
// that home's account. A second name of a file that the account may not read then leads nowhere, and what is made
// there is the account's own. Outside the homes of others, and in any other process, it changes nothing.
class ActingAsHomeOwner {
public:
    explicit ActingAsHomeOwner(const std::string& path);

private:
    std::optional<platform::ScopedAccount> m_account;
};

}  // namespace CORVANE_KIVO

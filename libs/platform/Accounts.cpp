#include "platform/Accounts.h"

#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/MachineDescription.h"
#include "platform/Root.h"

namespace platform {
namespace {

// Debian gives this range to people.
constexpr uid_t kFirstPersonalUid = 1000;
constexpr uid_t kLastPersonalUid = 59999;

using PasswordBuffer = std::array<char, 16 * 1024>;

thread_local const Account* scopedAccount = nullptr;
thread_local unsigned long accountChanges = 0;

Account makeAccount(const std::string& login, uid_t uid, gid_t gid) {
    return {login, uid, gid, realPath(login == "root" ? "/var/root" : "/Users/" + login)};
}

std::optional<Account> realAccount(uid_t uid, gid_t gid) {
    passwd entry{};
    passwd* found = nullptr;
    PasswordBuffer buffer;
    ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    return found ? std::optional(makeAccount(entry.pw_name, uid, gid)) : std::nullopt;
}

std::vector<Account> realAccounts() {
    static std::mutex listPosition;
    const std::lock_guard lock(listPosition);

    std::vector<Account> result;
    passwd entry{};
    passwd* found = nullptr;
    PasswordBuffer buffer;
    ::setpwent();
    while (::getpwent_r(&entry, buffer.data(), buffer.size(), &found) == 0) {
        if (entry.pw_uid == 0 || (entry.pw_uid >= kFirstPersonalUid && entry.pw_uid <= kLastPersonalUid))
            result.push_back(makeAccount(entry.pw_name, entry.pw_uid, entry.pw_gid));
    }
    ::endpwent();
    return result;
}

std::vector<Account> readDescribedAccounts(const MachineDescription& description) {
    std::vector<Account> result;
    for (const auto& line : description.values("account")) {
        std::istringstream fields(line);
        std::string login;
        uid_t uid = 0;
        gid_t gid = 0;
        if (!(fields >> login >> uid >> gid))
            continue;
        result.push_back(makeAccount(login, uid, gid));
        if (std::string home; fields >> home)
            result.back().home = realPath(home);
    }
    return result;
}

// The accounts derived from one reading of the description, kept while that reading is: within one exported call the
// description is read once, and so are the accounts.
class KeptAccounts {
public:
    const std::vector<Account>& described(const MachineDescription& description) {
        renew(description);
        if (!m_described)
            m_described = readDescribedAccounts(description);
        return *m_described;
    }

    const std::vector<Account>& all(const MachineDescription& description) {
        renew(description);
        if (!m_all) {
            const auto& listed = described(description);
            m_all = listed.empty() ? realAccounts() : listed;
        }
        return *m_all;
    }

private:
    void renew(const MachineDescription& description) {
        const auto reading = description.reading();
        if (!m_reading.owner_before(reading) && !reading.owner_before(m_reading) && !m_reading.expired())
            return;
        m_reading = reading;
        m_described.reset();
        m_all.reset();
    }

    std::weak_ptr<const void> m_reading;
    std::optional<std::vector<Account>> m_described;
    std::optional<std::vector<Account>> m_all;
};

thread_local KeptAccounts keptAccounts;

std::vector<Account> describedAccounts(const MachineDescription& description) {
    return keptAccounts.described(description);
}

std::vector<Account> accountsOf(const MachineDescription& description) {
    return keptAccounts.all(description);
}

template <typename Field>
std::optional<Account> findAccount(const std::vector<Account>& list, Field Account::*field, const Field& value) {
    const auto found = std::ranges::find(list, value, field);
    return found == list.end() ? std::nullopt : std::optional(*found);
}

std::optional<Account> accountNamedBy(const MachineDescription& description, const std::string& key) {
    const auto login = description.value(key);
    return login.empty() ? std::nullopt : findAccount(accountsOf(description), &Account::login, login);
}

std::optional<Account> processAccount(uid_t uid, gid_t gid) {
    const MachineDescription description;
    if (auto named = accountNamedBy(description, "self"))
        return named;
    if (auto described = findAccount(describedAccounts(description), &Account::uid, uid))
        return described;
    return realAccount(uid, gid);
}

}  // namespace

std::vector<Account> accounts() {
    return accountsOf(MachineDescription());
}

Account currentAccount() {
    if (scopedAccount)
        return *scopedAccount;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    return processAccount(uid, gid).value_or(makeAccount("user" + std::to_string(uid), uid, gid));
}

std::optional<Account> startingAccount() {
    return processAccount(::getuid(), ::getgid());
}

std::optional<Account> consoleUser() {
    return accountNamedBy(MachineDescription(), "console-user");
}

namespace {

// Most threads have few groups, which one call tells.
std::vector<gid_t> groupsOfThread() {
    std::vector<gid_t> groups(16);
    auto count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    if (count < 0 && errno == EINVAL) {
        groups.resize(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
        count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    }
    groups.resize(static_cast<size_t>(std::max(count, 0)));
    return groups;
}

// The C library would hand a change of groups to every thread of the process; the kernel keeps them per thread. Only
// the superuser may change them, and for anyone else the account's rights are already its own.
void setGroupsOfThread(const std::vector<gid_t>& groups) {
    [[maybe_unused]] const auto refused = ::syscall(SYS_setgroups, groups.size(), groups.data());
}

}  // namespace

// The file-system ids belong to one thread; seteuid would switch every thread of the host.
ScopedFileUser::ScopedFileUser(const FileUser& user)
    : m_outerGroups(groupsOfThread()),
      m_outerFileGid(static_cast<gid_t>(::setfsgid(user.gid))),
      m_outerFileUid(static_cast<uid_t>(::setfsuid(user.uid))) {
    setGroupsOfThread(user.groups);
    ++accountChanges;
}

ScopedFileUser::~ScopedFileUser() {
    setGroupsOfThread(m_outerGroups);
    ::setfsuid(m_outerFileUid);
    ::setfsgid(m_outerFileGid);
    ++accountChanges;
}

// The groups go with the user, or a file of one of the superuser's groups would stay open to the account.
ScopedAccount::ScopedAccount(Account account)
    : m_account(std::move(account)),
      m_outerAccount(std::exchange(scopedAccount, &m_account)),
      m_fileUser({m_account.uid, m_account.gid, {}}) {}

ScopedAccount::~ScopedAccount() {
    scopedAccount = m_outerAccount;
}

unsigned long accountChangesOfThread() {
    return accountChanges;
}

FileUser fileUserOfThread() {
    return {static_cast<uid_t>(::setfsuid(-1)), static_cast<gid_t>(::setfsgid(-1)), groupsOfThread()};
}

bool actsAsAnotherUser() {
    return static_cast<uid_t>(::setfsuid(-1)) != ::geteuid();
}

std::optional<uid_t> peerUserId(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::nullopt;
    return peer.uid;
}

std::optional<FileUser> peerFileUser(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::nullopt;
    FileUser user{peer.uid, peer.gid, {}};
    // Grown once when the process has more groups than the first guess holds.
    for (user.groups.resize(16);;) {
        size = static_cast<socklen_t>(user.groups.size() * sizeof(gid_t));
        if (::getsockopt(socket, SOL_SOCKET, SO_PEERGROUPS, user.groups.data(), &size) == 0)
            break;
        if (errno != ERANGE)
            return std::nullopt;
        user.groups.resize(size / sizeof(gid_t));
    }
    user.groups.resize(size / sizeof(gid_t));
    return user;
}

}  // namespace platform

// The machine's accounts: those of its description, or else the real ones with their homes moved below the root.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Account {
    std::string login;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;  // a real path
};

// The superuser and the people who use the machine; the operating system's own service accounts are left out.
std::vector<Account> accounts();

// The account that the calling thread acts as: the process's own, except inside a ScopedAccount.
Account currentAccount();

// The account that started the process, whichever it acts as; nothing when its user id has none.
std::optional<Account> startingAccount();

// The user who is logged in at the console.
std::optional<Account> consoleUser();

// A user's rights on files: the user, the group and the other groups that the system checks a file act against.
struct FileUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// Makes the calling thread, and no other, reach and make files with a user's rights, where the process may switch.
// Scopes nest.
class ScopedFileUser {
public:
    explicit ScopedFileUser(const FileUser& user);
    ScopedFileUser(const ScopedFileUser&) = delete;
    ScopedFileUser& operator=(const ScopedFileUser&) = delete;
    ~ScopedFileUser();

private:
    std::vector<gid_t> m_outerGroups;
    gid_t m_outerFileGid;
    uid_t m_outerFileUid;
};

// Makes the calling thread, and no other, act as an account: its standard folders are answered and, where the
// process may switch, files are reached and made with its user and group id, and no other group. Scopes nest.
class ScopedAccount {
public:
    explicit ScopedAccount(Account account);
    ScopedAccount(const ScopedAccount&) = delete;
    ScopedAccount& operator=(const ScopedAccount&) = delete;
    ~ScopedAccount();

private:
    Account m_account;
    const Account* m_outerAccount;
    ScopedFileUser m_fileUser;
};

// How often a ScopedFileUser has begun or ended on the calling thread, so that a walk need not ask the system whom the
// thread reaches files as while that stays.
unsigned long accountChangesOfThread();

// Whom the calling thread reaches files as: another thread that works for it takes the same rights.
FileUser fileUserOfThread();

// Whether the calling thread reaches files as another user than the process's own, inside a ScopedFileUser.
bool actsAsAnotherUser();

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> peerUserId(int socket);

// The rights of that process on files: its user and group ids and its other groups, as the socket tells them.
std::optional<FileUser> peerFileUser(int socket);

}  // namespace platform

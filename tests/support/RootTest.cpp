#include "support/RootTest.h"

#include <unistd.h>

#include <filesystem>

#include "platform/Folders.h"
#include "platform/MachineDescription.h"

namespace support {

RootTest::RootTest() {
    for (const char* folder : {"/Applications", "/Library/Application Support", "/Users/Shared"})
        makeFolder(at(folder));
    platform::sharedTemporaryFolder();
    describe("wait-percent", "1");
    play(ann);
}

// The libraries of other processes read the description at any time, and one that read it while it was being written
// would see it empty or cut, with the waits of a machine that shortens none.
void RootTest::describe(const std::string& key, const std::string& value) {
    const auto path = at(platform::MachineDescription::kPath);
    const auto next = path + '.' + std::to_string(::getpid());
    writeFile(next, (exists(path) ? contentOf(path) : "") + key + " = " + value + '\n');
    std::filesystem::rename(next, path);
}

platform::Account RootTest::addAccount(const std::string& login, uid_t uid) {
    const bool maySwitch = ::geteuid() == 0;
    describe("account", login + ' ' + std::to_string(maySwitch ? uid : ::geteuid()) + ' ' +
                            std::to_string(maySwitch ? uid : ::getegid()));
    auto account = platform::accounts().back();
    for (const char* folder : {"", "/Library", "/Library/Application Support"})
        EXPECT_EQ(::chown(makeFolder(account.home + folder).c_str(), account.uid, account.gid), 0);
    return account;
}

}  // namespace support

#include "support/RootTest.h"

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

void RootTest::describe(const std::string& key, const std::string& value) {
    const auto path = at(platform::MachineDescription::kPath);
    writeFile(path, (exists(path) ? contentOf(path) : "") + key + " = " + value + '\n');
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

#include "support/RootTest.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "platform/FileDescriptor.h"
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

// The libraries of other processes read the description at any time. Written afresh, it could show them an empty or
// cut file, with the waits of a machine that shortens none; a line appended in one write shows them the old or the new.
void RootTest::describe(const std::string& key, const std::string& value) {
    const auto path = at(platform::MachineDescription::kPath);
    if (!exists(path))
        writeFile(path);
    const auto line = key + " = " + value + '\n';
    const auto file = platform::FileDescriptor::open(path, O_WRONLY | O_APPEND);
    if (!file || !file.writeAll(line))
        throw std::system_error(errno, std::generic_category(), path);
}

std::string nameOfCalls(const testing::TestParamInfo<HelperCalls>& info) {
    return info.param == HelperCalls::Ours ? "OurHelper" : "ProductsHelper";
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

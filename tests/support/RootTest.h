#pragma once

#include <cerrno>
#include <string>
#include <system_error>

#include <gmock/gmock.h>

#include "platform/Accounts.h"
#include "platform/Root.h"
#include "support/ChildProcesses.h"
#include "support/Files.h"

namespace support {

// What the stand-in helper serves: also the calls of our own, or, as the product's own helper does, only the others.
enum class HelperCalls { Ours, Products };

std::string nameOfCalls(const testing::TestParamInfo<HelperCalls>& info);

// Furnishes the test's throw-away root as a machine with the standard folders and the accounts "root", "ann" and
// "bob". The process plays ann, and waits made on purpose take a hundredth of their time.
//
// Run by root, the three have user ids of their own, so runAs(ann, ...) is really refused in root's folders. Run by
// anyone else, all three have that user's id.
class RootTest : public testing::Test {
protected:
    RootTest();

    // The real path of a machine path.
    static std::string at(const std::string& machinePath) { return platform::realPath(machinePath); }

    // What `Item::reach` (a place, a held folder) reaches of the real path from the root; what it cannot reach throws.
    template <typename Item>
    static Item reachedFromRoot(const std::string& path) {
        auto item = Item::reach(platform::root(), path);
        if (!item)
            throw std::system_error(errno, std::generic_category(), path);
        return std::move(*item);
    }

    // Adds a line to the machine's description; for most keys the last line holds.
    static void describe(const std::string& key, const std::string& value);

    // From now on every process of this root takes the account for its own, whatever its user id is.
    static void play(const platform::Account& account) { describe("self", account.login); }

    // From now on every helper of this root serves those calls: in its greeting of a new connection, and in its
    // answer to each request.
    static void serve(HelperCalls calls) { describe("helper-own-calls", calls == HelperCalls::Ours ? "yes" : "no"); }

    static platform::Account addAccount(const std::string& login, uid_t uid);

    const platform::Account superuser = addAccount("root", 0);
    const platform::Account ann = addAccount("ann", 50001);
    const platform::Account bob = addAccount("bob", 50002);
};

}  // namespace support

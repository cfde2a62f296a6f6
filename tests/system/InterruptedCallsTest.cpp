#include <csignal>
#include <regex>

#include "system/PackageTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using testing::SizeIs;

enum class Call { Install, Update, Removal };

struct Interruption {
    Call call;
    const char* point;
};

// A call that a kill ends at one of its steps, and then the same call again in a new process.
class InterruptedCallsTest : public PackageTest, public testing::WithParamInterface<Interruption> {
protected:
    // "<version> <state>" of each record of the plug-in that its host is told of.
    std::vector<std::string> recorded() const {
        return query(userDB(ann), "SELECT ExtVersion || ' ' || lower(State) FROM Tb_ExtBasicInfo JOIN Tb_ExtProductMap "
                                  "USING (ExtID) WHERE ExtName='sketch' AND State<>'DisabledUninstall' ORDER BY 1");
    }

    std::vector<std::string> live() const {
        return query(userDB(ann), "SELECT ExtID FROM Tb_ExtBasicInfo JOIN Tb_ExtProductMap USING (ExtID) "
                                  "WHERE ExtName='sketch' AND State NOT IN ('Uninstalling', 'DisabledUninstall')");
    }

    // The same as the host's list gives it.
    std::vector<std::string> listed() const {
        const auto list = contentOf(ann.home + "/Library/Application Support/Corvane/HYLO/PluginsInfo/v1/PT.json");
        static const std::regex entry(R"re(\{[^{}]*"name":"sketch"[^{}]*\})re");
        static const std::regex status(R"re("status":"([a-z]+)")re");
        static const std::regex version(R"re("versionString":"([^"]*)")re");
        std::vector<std::string> found;
        for (auto next = std::sregex_iterator(list.begin(), list.end(), entry); next != std::sregex_iterator();
             ++next) {
            const auto text = next->str();
            std::smatch state;
            std::smatch number;
            std::regex_search(text, state, status);
            std::regex_search(text, number, version);
            found.push_back(number[1].str() + ' ' + state[1].str());
        }
        std::ranges::sort(found);
        return found;
    }

    const std::string first = hylo("sketch", "1.0.0");
    const std::string second = hylo("sketch", "2.0.0");
};

TEST_P(InterruptedCallsTest, RepeatingTheCallLeavesOneLiveRecordThatTheHostsListAgreesWith) {
    const Call call = GetParam().call;
    const char* const point = GetParam().point;
    asUser(ann, [&] {
        if (call != Call::Install) {
            ASSERT_EQ(install(first), kSuccess);
        }
    });
    const ExtIdDbInfo installed{.isSystem = false, .extID = 1};
    const auto run = [&] {
        if (call == Call::Removal)
            return remove(installed);
        return install(call == Call::Install ? first : second);
    };

    describe("stop-at", point);
    const int ended = waitStatusOf(ann, [&] {
        ASSERT_EQ(init(kSyncAgent), kSuccess);
        run();
    });
    ASSERT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == SIGKILL) << "ended with " << ended;

    describe("stop-at", "nowhere");
    asUser(ann, [&] {
        const auto status = run();
        EXPECT_TRUE(status == kSuccess || (call == Call::Removal && status == kErrExtensionNotFound)) << status;
    });
    EXPECT_THAT(live(), SizeIs(call == Call::Removal ? 0 : 1));
    EXPECT_EQ(listed(), recorded());
    if (call == Call::Update) {
        EXPECT_THAT(listed(), testing::Contains("2.0.0 enabled"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, InterruptedCallsTest,
    testing::Values(Interruption{Call::Install, "files-placed"}, Interruption{Call::Install, "records-written"},
                    Interruption{Call::Install, "plugins-info-written"}, Interruption{Call::Update, "files-placed"},
                    Interruption{Call::Update, "records-written"}, Interruption{Call::Update, "plugins-info-written"},
                    Interruption{Call::Update, "old-record-retired"}, Interruption{Call::Removal, "files-removed"},
                    Interruption{Call::Removal, "records-removed"}));

}  // namespace

#include "wexafoundation/io/MemoryChannel.h"
#include "wexafoundation/service/Protocol.h"
#include "wexafoundation/system/SystemTest.h"

namespace wexafoundation::ncomm {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::StartsWith;

class ProtocolTest : public SystemTest {
protected:
    IWexaMap* greet(const std::string& peersBytes) {
        auto* serializer = NCUtils::Connect(MakeAutoReleased<MemoryChannel>(peersBytes), sent);
        return NCUtils::DoHandshake(serializer, NCUtils::HandshakeInfo());
    }

    const std::string preamble = "WXNC\0\0\x01\x2C"s;
    MemoryChannel* const sent = MakeAutoReleased<MemoryChannel>();
};

TEST_F(ProtocolTest, SendsThePreambleAndThenWhoItIs) {
    EXPECT_EQ(greet(preamble + "\0\0\0\7\0\0\0\0"s)->Count(), 0);

    EXPECT_THAT(sent->bytes, StartsWith(preamble + "\0\0\0\7\0\0\0\4"s));
    sent->position = preamble.size() + 8;
    auto* serializer = IWexaSerializer::Orla4Serializer(sent, sent);
    std::vector<std::string> words;
    while (sent->position < sent->bytes.size())
        words.push_back(textOf(serializer->Deserialize()));
    const auto pid = std::to_string(::getpid());
    EXPECT_THAT(words, ElementsAre("client-id", "wexafoundation_tests-" + pid, "version", "300", "pid", pid, "protocol",
                                   "300"));
}

TEST_F(ProtocolTest, RefusesAPeerThatOpensOtherwise) {
    const std::pair<std::string, std::string> cases[] = {
        {"WXNC", "WexaEndOfFile: <End Of File>"},
        {preamble, "WexaEndOfFile: <End Of File>"},
        {"WXNX\0\0\x01\x2C"s, "WexaException: Bad ncomm stream (missing 'WXNC' tag)"},
        {"WXNC\0\0\x01\x2D"s, "WexaException: Connection handshake failed (protocol: 301)"},
        {preamble + "\0\0\0\0"s, "WexaException: Bad handshake: null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { greet(c.first); }), c.second);
}

}  // namespace
}  // namespace wexafoundation::ncomm

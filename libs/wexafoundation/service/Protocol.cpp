#include "wexafoundation/service/Protocol.h"

#include <algorithm>
#include <array>

#include <Poco/ByteOrder.h>

#include "platform/System.h"
#include "wexafoundation/core/Exception.h"
#include "wexafoundation/io/Buffered.h"
#include "wexafoundation/system/Environment.h"
#include "wexafoundation/system/Path.h"
#include "wexafoundation/values/Number.h"

namespace wexafoundation::ncomm::NCUtils {
namespace {

constexpr uint32_t kProtocol = 300;
constexpr int kVersion = 300;
constexpr std::chrono::seconds kOpeningTimeout(120);
constexpr size_t kBufferSize = 8192;

struct Preamble {
    std::array<char, 4> tag = {'W', 'X', 'N', 'C'};
    uint32_t bigEndianProtocol = Poco::ByteOrder::toBigEndian(kProtocol);
};
static_assert(sizeof(Preamble) == 8);

}  // namespace

IWexaSerializer* Connect(IWexaChannel* in, IWexaChannel* out) {
    auto* serializer = IWexaSerializer::Orla4Serializer(in, out);
    const Preamble ours;
    out->WriteFully(&ours, sizeof ours);
    out->Flush();

    Preamble theirs;
    in->ReadFully(&theirs, sizeof theirs);
    if (theirs.tag != ours.tag)
        IWexaException::Throw("Bad ncomm stream (missing 'WXNC' tag)");
    if (const uint32_t protocol = Poco::ByteOrder::fromBigEndian(theirs.bigEndianProtocol); protocol != kProtocol)
        IWexaException::Throw("Connection handshake failed (protocol: %d)", protocol);
    return serializer;
}

IWexaMap* DoHandshake(IWexaSerializer* serializer, const IWexaMap* info) {
    WexaAssert::NotNull(serializer)->Serialize(info);
    serializer->Flush();
    IWexaType* answer = serializer->Deserialize();
    auto* peerInfo = dynamic_cast<IWexaMap*>(answer);
    if (!peerInfo)
        IWexaException::Throw("Bad handshake: %@", answer);
    return peerInfo;
}

IWexaMap* HandshakeInfo() {
    const auto* environment = IWexaEnvironment::Instance();
    const int pid = environment->ProcessId();
    auto* clientId = IWexaString::Format("%@-%d", IWexaPath::Filename(environment->MainExecutable()), pid);
    return IWexaMap::MapWithArgs(Literal("version"), IWexaNumber::Int(kVersion),    //
                                 Literal("protocol"), IWexaNumber::Int(kProtocol),  //
                                 Literal("client-id"), clientId,                    //
                                 Literal("pid"), IWexaNumber::Int(pid));
}

IWexaSerializer* Open(IWexaTimeoutChannel* channel, double longest, IWexaMap** peerInfo) {
    const std::chrono::duration<double> timeout = platform::shortenedSilence(kOpeningTimeout);
    WexaAssert::NotNull(channel)->SetTimeout(longest > 0 ? std::min(longest, timeout.count()) : timeout.count());
    auto* serializer =
        Connect(IWexaBufferedReader::Reader(channel, kBufferSize), IWexaBufferedWriter::Writer(channel, kBufferSize));
    auto* peer = DoHandshake(serializer, HandshakeInfo());
    if (peerInfo)
        *peerInfo = peer;
    return serializer;
}

}  // namespace wexafoundation::ncomm::NCUtils

// What the two ends of a connection say to each other.
//
// Each end sends the preamble and then a handshake map. From there on the client sends a request, the list
// [call name, parameter map], and reads responses, each the list [kind, map or null], up to a result or an error.
// The null value in place of a request ends the connection.
#pragma once

#include "wexafoundation/collections/Map.h"
#include "wexafoundation/io/Serializer.h"

namespace wexafoundation::ncomm {

enum class ResponseKind { Result = 0, Error = 1, Progress = 2 };

// The strings of an error response, both optional.
inline constexpr char kErrorReasonKey[] = "errReason";
inline constexpr char kErrorWhyKey[] = "errWhy";
// The optional string and the required number of a progress report.
inline constexpr char kTaskNameKey[] = "taskname";
inline constexpr char kProgressKey[] = "progress";

// The opening of a connection, which is the same at both ends.
namespace NCUtils {

// Sends the preamble and checks the peer's.
IWexaSerializer* Connect(IWexaChannel* in, IWexaChannel* out);
// Sends `info` and answers the peer's map.
IWexaMap* DoHandshake(IWexaSerializer* serializer, const IWexaMap* info);
// Names the protocol and this process.
IWexaMap* HandshakeInfo();

// The whole opening, through buffers that the serializer keeps. It leaves the channel's time-out at 120 seconds, or
// what the machine's description shortens them to, or at `longest` seconds when that is shorter and above 0. The
// peer's map goes to `peerInfo` when one is given.
IWexaSerializer* Open(IWexaTimeoutChannel* channel, double longest = 0, IWexaMap** peerInfo = nullptr);

}  // namespace NCUtils
}  // namespace wexafoundation::ncomm

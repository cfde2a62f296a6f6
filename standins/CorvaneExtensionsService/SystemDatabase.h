#pragma once

#include <sys/types.h>

#include <string_view>

#include "KivoCoreLib.h"

namespace helper {

// Serves "WriteToDB": applies the request's records in order to the machine's system database, which must exist and
// be the one that the request names. On 0 all are committed; on a failure none is, and standard error says why.
// A record of what the helper placed for a user is taken only from that user's process or from root's: `peerUid` is the
// user id of the client's process, as the socket tells it. Several threads may call it at once.
CORVANE_KIVO::KivoStatus writeToSystemDatabase(std::string_view json, uid_t peerUid);

}  // namespace helper

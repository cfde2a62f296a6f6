#pragma once

#include <sys/types.h>

#include <string_view>

#include "KivoCoreLib.h"

namespace helper {

// Serves "WriteToDB": applies the request's records in order to the machine's system database, which must exist and
// be the one that the request names. On 0 all are committed; on a failure none is, and standard error says why.
// The helper's record of what it placed for accounts takes no row from a batch; a batch may take away rows of that
// user's alone, or root's of anyone: `peerUid` is the user id of the client's process, as the socket tells it. Several
// threads may call it at once.
CORVANE_KIVO::KivoStatus writeToSystemDatabase(std::string_view json, uid_t peerUid);

}  // namespace helper

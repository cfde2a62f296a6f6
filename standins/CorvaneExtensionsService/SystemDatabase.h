#pragma once

#include <sys/types.h>

#include <string>

#include "KivoCoreLib.h"

namespace helper {

// Serves "WriteToDB": applies the request's records in order to the machine's system database, which must exist and
// be the one that the request names. On 0 all are committed; on a failure none is, and standard error says why.
// The helper's record of what it placed for accounts takes no row from a batch; a batch may take away rows of that
// user's alone, or root's of anyone: `peerUid` is the user id of the client's process, as the socket tells it. Several
// threads may call it at once. The text is parsed in place.
CORVANE_KIVO::KivoStatus writeToSystemDatabase(std::string json, uid_t peerUid);

// One part of a "WriteToDBPart" batch, which its connection sends.
struct BatchPart {
    int number = 0;
    bool isLast = false;
    bool isAbort = false;
    const void* connection = nullptr;
};

// Serves "WriteToDBPart" as "WriteToDB", with the records of one batch in several requests of one connection, applied
// in one transaction that the last part commits. A part that fails or comes out of turn, and an abort, roll back all
// that the batch applied; so does dropBatchesOf(), when the connection ends. A last part of a batch that is no longer
// open is answered as WriteToDB answers a batch sent again: 0 where it was committed.
CORVANE_KIVO::KivoStatus writePartToSystemDatabase(std::string json, const BatchPart& part, uid_t peerUid);
void dropBatchesOf(const void* connection);

}  // namespace helper

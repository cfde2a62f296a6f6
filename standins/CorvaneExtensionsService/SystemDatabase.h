#pragma once

#include <string_view>

#include "KivoCoreLib.h"

namespace helper {

// Serves "WriteToDB": applies the request's records in order to the machine's system database, which must exist and
// be the one that the request names. On 0 all are committed; on a failure none is, and standard error says why.
// Several threads may call it at once.
CORVANE_KIVO::KivoStatus writeToSystemDatabase(std::string_view json);

}  // namespace helper

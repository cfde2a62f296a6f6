#pragma once

#include "foundation/Log.h"
#include "manager/migrations/PendingWork.h"

namespace CORVANE_KIVO {

// What an exported function does before it changes an extension. After a failure it does nothing else.
inline MoroStatus runPendingActions(const char* exportName, bool refreshesProducts = false) {
    auto result = PendingWork::processPendingElevatedActions(refreshesProducts);
    if (result.failed())
        logError("%s, processPendingElevatedActions failed with status %d", exportName, result.status);
    return result;
}

}  // namespace CORVANE_KIVO

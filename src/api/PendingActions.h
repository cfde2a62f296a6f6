#pragma once

#include <string>
#include <vector>

#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"
#include "manager/migrations/PendingWork.h"

namespace CORVANE_KIVO {

// What an exported function does before it reads what the products and records are.
inline MoroStatus runPendingWrites(const char* exportName, bool refreshesProducts = false) {
    auto result = PendingWork::processPendingElevatedActions(refreshesProducts);
    if (result.failed())
        logError("%s, processPendingElevatedActions failed with status %d", exportName, result.status);
    return result;
}

// What an exported function does, under the process lock, before it changes an extension. After a failure it does
// nothing else.
inline MoroStatus runPendingActions(const char* exportName, bool refreshesProducts = false) {
    auto result = runPendingWrites(exportName, refreshesProducts);
    if (!result.failed())
        PendingWork::retireReleasedPluginVersions();
    return result;
}

// The record of the handle's extension, whose database becomes the current one. A handle whose record is gone, perhaps
// removed by another process since the caller found it, gives kErrExtensionNotFound. Its configuration changes, which
// may run to megabytes and which the operation reads again for itself, are left out.
inline Result<CStructDBExtBasicInfo> readRecordOf(ExtIdDbInfo handle, const char* exportName) {
    database().setExtensionDBSession(handle.isSystem);
    Result<CStructDBExtBasicInfo> record;
    std::vector<int> productIds;
    bool isStored = false;
    record.status = database().getExtBasicInfoById(handle.extID, record.value, productIds, &isStored);
    if (record.status >= 0 && !isStored)
        record.status = kErrExtensionNotFound;
    std::string().swap(record.value.ConfigChanges);
    if (record.status < 0)
        logError("%s:getExtBasicInfoById  failed to fetch extension info with error %d!", exportName, record.status);
    return record;
}

}  // namespace CORVANE_KIVO

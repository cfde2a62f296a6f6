#include "manager/FailedInstalls.h"

#include <algorithm>

#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO::FailedInstalls {
namespace {

KivoStatus outcome(const char* operation, KivoStatus status) {
    if (status >= 0)
        return kSuccess;
    return logAndReturn(kErrFailed, "CExtensionManager::%s failed, status = %d!", operation, status);
}

KivoStatus outcomeOfRead(const char* operation, KivoStatus status) {
    if (status != kErrDBNotFound)
        return outcome(operation, status);
    logDebug("CExtensionManager::%s is empty, status = %d!", operation, status);
    return status;
}

}  // namespace

KivoStatus saveFailedExtension(const Kivo_FailedExtension& record) {
    return outcome(__func__, database().saveFailedExtension(record));
}

KivoStatus removeFailedExtension(const Kivo_FailedExtension& record) {
    return outcome(__func__, database().removeFailedExtension(record));
}

KivoStatus getFailedExtension(const Kivo_FailedExtension& key, Kivo_FailedExtension& record) {
    return outcomeOfRead(__func__, database().getFailedExtension(key, record));
}

KivoStatus getCountFailedExtension(const std::string& corvaneId, long& count) {
    return outcomeOfRead(__func__, database().getCountFailedExtension(corvaneId, count));
}

KivoStatus getFailedExtensionList(const std::string& corvaneId, int* extensionIds) {
    std::vector<int> found;
    const auto status = outcomeOfRead(__func__, database().getFailedExtensionList(corvaneId, found));
    if (status >= 0)
        std::ranges::copy(found, extensionIds);
    return status;
}

}  // namespace CORVANE_KIVO::FailedInstalls

#include "manager/FailedInstalls.h"

#include <algorithm>
#include <map>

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

// The host sizes its array for the list by the count that it was last told, and another process may save records in
// between; the exports are serialised, so this needs no lock of its own.
std::map<std::string, long, std::less<>>& countsAnswered() {
    static std::map<std::string, long, std::less<>> counts;
    return counts;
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
    long stored = count;
    const auto status = outcomeOfRead(__func__, database().getCountFailedExtension(corvaneId, stored));
    if (status == kErrDBNotFound)
        countsAnswered()[corvaneId] = 0;
    else if (status >= 0)
        countsAnswered()[corvaneId] = count = stored;
    return status;
}

KivoStatus getFailedExtensionList(const std::string& corvaneId, int* extensionIds) {
    std::vector<int> found;
    const auto status = outcomeOfRead(__func__, database().getFailedExtensionList(corvaneId, found));
    if (status < 0)
        return status;
    const auto answered = countsAnswered().find(corvaneId);
    const auto room = answered == countsAnswered().end() ? 0 : static_cast<std::size_t>(answered->second);
    std::ranges::copy_n(found.begin(), static_cast<std::ptrdiff_t>(std::min(room, found.size())), extensionIds);
    return status;
}

}  // namespace CORVANE_KIVO::FailedInstalls

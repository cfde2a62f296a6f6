/*
 * Removes surplus records of an extension from one database and reports the outcome as events. The
 * shared path runs from fix through removeInconsistency, which lists the records and picks the
 * duplicates, to the virtual removeExtensions. RemoveDuplicateHylo replaces only that last step,
 * to bring the PluginsInfo files in line with the records that are left.
 */
#include "manager/migrations/DuplicateRepair.h"

#include <unordered_map>

#include "analytics/DatabaseEvents.h"
#include "foundation/Log.h"
#include "foundation/text/Versions.h"
#include "platform/System.h"

namespace CORVANE_KIVO {
namespace {

// Yields the ids of the records to remove. For records 1 to 4 of one descriptor id with the
// versions 1.0, 2.0, 1.5 and 2.0, record 2 displaces 1, record 3 is dropped as older, and record 4
// displaces its equal 2. The result is 1, 3, 2, and record 4 stays.
std::vector<int> filterDuplicates(const std::vector<CStructDBExtBasicInfo>& records) {
    logTrace("filterDuplicates called");
    std::unordered_map<std::string, const CStructDBExtBasicInfo*> keptById;
    std::vector<int> duplicates;
    for (const auto& record : records) {
        if (record.ExtIDInFile.empty())
            continue;
        // A descriptor id seen for the first time gets a null pointer here. The reference lets the
        // assignment at the end of the loop update the map. The pointers stay valid because
        // records is not altered meanwhile.
        auto& kept = keptById[record.ExtIDInFile];
        if (kept && CUtility::compareVersion(kept->ExtVersion, record.ExtVersion) > 0) {
            duplicates.push_back(record.ExtID);
            continue;
        }
        if (kept) {
            logTrace("filterDuplicates, Duplicate extension id : %d", kept->ExtID);
            duplicates.push_back(kept->ExtID);
        }
        kept = &record;
    }
    return duplicates;
}

}  // namespace

void RemoveDuplicateExtensions::fix() const {
    logTrace("RemoveDuplicateExtensions::removeInconsistency called");
    sendRepairAnalytics("init", {}, {}, m_isAnonymous);
    const auto [result, count] = removeInconsistency();
    sendRepairAnalytics("complete", result, count, m_isAnonymous);
}

std::pair<MoroStatus, size_t> RemoveDuplicateExtensions::removeInconsistency() const {
    const auto [listed, records] = m_databases.getExtInfoByType(m_isSystem, m_type);
    if (listed.failed()) {
        logFailure(listed.status,
                   "RemoveDuplicateExtensions::removeInconsistency, getExtInfoByType failed with status %d ");
        return {listed, 0};
    }
    const auto duplicates = filterDuplicates(records);
    if (duplicates.empty()) {
        logInfo("RemoveDuplicateExtensions::removeInconsistency, filterDuplicates. No duplicate plugins to remove.");
        return {};
    }
    // The call is virtual, so the Hylo repair also rewrites its files. The number is that of the
    // duplicates found, whatever the removal achieves.
    return {removeExtensions(duplicates), duplicates.size()};
}

MoroStatus RemoveDuplicateExtensions::removeExtensions(const std::vector<int>& extIds) const {
    MoroStatus lastFailure;
    for (const auto& [extId, result] : m_databases.removeExtensions(extIds, m_isSystem)) {
        if (result.failed()) {
            logError("RemoveDuplicateExtensions::removeInconsistency, removeDuplicateExtensions failed for extension "
                     "%d with status %d ",
                     extId, result.status);
            lastFailure = result;
        }
        // Sent for a removed record as well as for one that failed, with its own result.
        sendRepairAnalytics("debug", result, {}, m_isAnonymous);
    }
    return lastFailure;
}

MoroStatus RemoveDuplicateHylo::removeExtensions(const std::vector<int>& extIds) const {
    // The mappings go with the records, so they are read first.
    const auto productIds = m_databases.getProductIdsByExtIds(extIds, m_isSystem);
    // The qualified name calls the base version directly. An unqualified call would come back to
    // this override without end.
    auto removed = RemoveDuplicateExtensions::removeExtensions(extIds);
    platform::checkpoint("duplicates-removed");
    if (removed.failed())
        logFailure(removed.status, "RemoveDuplicateHylo:removeExtension, ::removeExtension failed with status : %d");

    // Runs even after a failed removal, because other records of the batch may be gone and their
    // products' files would still list them.
    auto refreshed =
        m_products.updatePluginsInfoFile(productIds, m_isSystem, UpdatePluginsInfoFileReason::DuplicateRepair);
    if (!refreshed.failed())
        return removed;
    logFailure(refreshed.status,
               "RemoveDuplicateHylo::removeInconsistency, updatePluginsInfoFile failed with status %d ");
    // A failed rewrite takes precedence over a failed removal, which is then found only in the
    // log.
    return refreshed;
}

}  // namespace CORVANE_KIVO

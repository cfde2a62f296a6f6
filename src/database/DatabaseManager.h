#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KivoCoreLib.h"
#include "foundation/MoroStatus.h"
#include "model/StructDBExtBasicInfo.h"

namespace CORVANE_KIVO {

class CKivoDBWrapper;

// The database class for callers that do not deal in sessions. An operation on a list selects the database, leaves
// it selected, and goes on after an element that fails.
class DatabaseManager {
public:
    // The database class must outlive it.
    explicit DatabaseManager(CKivoDBWrapper& wrapper) : m_wrapper(wrapper) {}

    // The products that any of the extensions is mapped to. A failure shows in the log only.
    std::set<int> getProductIdsByExtIds(const std::vector<int>& extIds, bool isSystem) const;

    // Each id with the status of its removal, in the order given.
    std::vector<std::pair<int, MoroStatus>> removeExtensions(const std::vector<int>& extIds, bool isSystem) const;

    // The records of one kind; having none is a success.
    std::pair<MoroStatus, std::vector<CStructDBExtBasicInfo>> getExtInfoByType(bool isSystem, ExtensionType type) const;

    // Removes the mappings of the plug-ins to the product, and answers those for which that succeeded.
    std::vector<ExtIdDbInfo> removePluginProductAssociation(const std::vector<ExtIdDbInfo>& plugins, int prodId) const;

    // In the system database; the selection stays as it is.
    KivoStatus getPluginHash(const std::string& pluginId, const std::string& version, std::string& hash) const;
    KivoStatus savePluginHash(const std::string& pluginId, const std::string& version, const std::string& hash) const;
    KivoStatus removePluginHash(const std::string& pluginId, const std::string& version) const;

private:
    CKivoDBWrapper& m_wrapper;
};

}  // namespace CORVANE_KIVO

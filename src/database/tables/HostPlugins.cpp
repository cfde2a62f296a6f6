// The Hylo plug-ins that a host is told of. Each table is read once for all of them, not once for each.
#include <Poco/Data/DataException.h>
#include <Poco/Data/SQLite/SQLiteException.h>

#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "database/tables/Clauses.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {
namespace {

using namespace sql::clauses;

struct Candidate {
    CMoroPlugin plugin;
    int pathCount = 0;
    int requirementCount = 0;
    std::string failure;  // why it could not be read, in the words of the log
};

using Candidates = std::map<int, Candidate>;

std::string hyloKind() {
    return CUtility::getExtensionTypeString(ExtensionType::Hylo);
}

std::string describe(const std::exception& exception) {
    if (const auto* sqlite = dynamic_cast<const Poco::Data::SQLite::SQLiteException*>(&exception))
        return "sqllite::exception: " + sqlite->message();
    return std::string("std::exception: ") + exception.what();
}

Candidates findCandidates(sql::Session& session, bool isSystem, int userId, const std::vector<int>& productIds) {
    const auto query =
        std::string("SELECT ExtID,ExtIDInFile,ExtName,ExtVersion,InstallSource,ExtDestType,SpecialType,") +
        kFirstState + " FROM " + kMappedExtensions + " WHERE ExtType=? AND ProdID=?" + kOfUser;
    Candidates candidates;
    for (const int productId : productIds) {
        session.forEachRow(query, {hyloKind(), productId, userId}, [&](const sql::Row& row) {
            CMoroPlugin plugin{.m_extType = ExtensionType::Hylo, .m_isSystemPlugin = isSystem};
            int extId = 0;
            std::string state;
            row.read(extId, plugin.m_pluginId, plugin.m_name, plugin.m_version, plugin.m_installSource,
                     plugin.m_destType, plugin.m_specialType, state);
            plugin.m_extIdDbInfo = {isSystem, extId};
            plugin.m_state = CUtility::getExtensionState(state);
            candidates[extId].plugin = std::move(plugin);
        });
    }
    return candidates;
}

void addHostVersions(sql::Session& session, const std::string& hostCode, Candidates& candidates) {
    for (auto& [extId, minVersion, maxVersion] : session.selectRows<int, std::string, std::string>(
             "SELECT ExtID,MinVersion,MaxVersion FROM Tb_ExtProductInfo WHERE ProdName=?", {hostCode})) {
        const auto found = candidates.find(extId);
        if (found == candidates.end())
            continue;
        auto& candidate = found->second;
        candidate.plugin.m_hostMinVersion = std::move(minVersion);
        candidate.plugin.m_hostMaxVersion = std::move(maxVersion);
        if (++candidate.requirementCount > 1)
            candidate.failure = describe(Poco::Data::ExtractException());
    }
}

// CROSS JOIN has the search start at the extensions, so that the many files of the other kinds are never read.
void addPaths(sql::Session& session, Candidates& candidates) {
    for (auto& [extId, path] : session.selectRows<int, std::string>(
             "SELECT ExtID,Tb_FilePath.FilePath FROM Tb_ExtBasicInfo CROSS JOIN Tb_ExtFileMap USING (ExtID) "
             "CROSS JOIN Tb_FilePath USING (FileID) WHERE ExtType=?",
             {hyloKind()})) {
        if (const auto found = candidates.find(extId); found != candidates.end()) {
            found->second.plugin.m_path = std::move(path);
            ++found->second.pathCount;
        }
    }
}

// A failure here costs the plug-ins their place in the list, but does not fail the list.
void addDetails(sql::Session& session, const std::string& hostCode, Candidates& candidates) {
    try {
        addHostVersions(session, hostCode, candidates);
        addPaths(session, candidates);
    } catch (const std::exception& exception) {
        for (auto& [extId, candidate] : candidates)
            candidate.failure = describe(exception);
    }
}

}  // namespace

KivoStatus CKivoDBWrapper::fetchInstalledPlugins(const std::vector<int>& productIds, const std::string& hostCode,
                                                 std::vector<CMoroPlugin>& plugins, bool& invalid,
                                                 std::vector<ExtIdDbInfo>& handlesToRemove,
                                                 ExtIdDbInfo leavingOut) const {
    return read("fetchInstalledPlugins", [&](sql::Session& session) {
        const int userId = m_isSystemSession ? kAllUsersId : getCurrentUserId();
        auto candidates = findCandidates(session, m_isSystemSession, userId, productIds);
        if (leavingOut.isSystem == m_isSystemSession)
            candidates.erase(leavingOut.extID);
        addDetails(session, hostCode, candidates);

        for (auto& [extId, candidate] : candidates) {
            if (!candidate.failure.empty()) {
                invalid = true;
                logError("CKivoDBWrapper::fetchInstalledPlugins failed for ext id: %d with %s, skipping the plugin!",
                         extId, candidate.failure.c_str());
            } else if (candidate.pathCount != 1) {
                invalid = true;
                if (candidate.pathCount == 0)
                    handlesToRemove.push_back(candidate.plugin.m_extIdDbInfo);
                logError("CKivoDBWrapper::fetchInstalledPlugins failed for ext id: %d with invalid count of "
                         "destination filepath",
                         extId);
            } else {
                plugins.push_back(std::move(candidate.plugin));
            }
        }
    });
}

}  // namespace CORVANE_KIVO

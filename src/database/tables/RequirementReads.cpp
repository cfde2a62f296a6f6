#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"

namespace CORVANE_KIVO {
namespace {

// Hands `take` each requirement of an existing extension that the rest of the query lets through.
void forEachRequirement(sql::Session& session, const std::string& rest, const sql::Values& values,
                        const std::function<void(int extId, const CPavoProductInfo&)>& take) {
    session.forEachRow("SELECT ExtID,ProdName,FamilyName,MinVersion,MaxVersion,Required,Platform,Bit "
                       "FROM Tb_ExtBasicInfo JOIN Tb_ExtProductInfo USING (ExtID)" +
                           rest,
                       values, [&](const sql::Row& row) {
                           int extId = 0;
                           CPavoProductInfo info;
                           row.read(extId, info.m_name, info.m_familyName, info.m_minVersion, info.m_maxVersion,
                                    info.m_required, info.m_platform, info.m_bit);
                           take(extId, info);
                       });
}

}  // namespace

KivoStatus CKivoDBWrapper::getExtProductInfoList(
    std::vector<std::pair<ExtIdDbInfo, CPavoProductInfo>>& requirements) const {
    const auto append = [&](const sql::Step& step, bool isSystem) {
        return sql::run(step, session(dbTypeOf(isSystem)), [&](sql::Session& opened) {
            forEachRequirement(opened, "", {}, [&](int extId, const CPavoProductInfo& info) {
                requirements.emplace_back(ExtIdDbInfo{isSystem, extId}, info);
            });
        });
    };
    const auto status = append(sql::Step("getExtProductInfoList").withSuffix(" failed for system DB"), true);
    return status < 0 || context().m_isRunningAsRoot ? status : append("getExtProductInfoList", false);
}

KivoStatus CKivoDBWrapper::getExtProductInfoListByProductId(
    int productId, std::vector<std::pair<int, CPavoProductInfo>>& requirements) const {
    const auto step = sql::Step("getExtProductInfoListByProductId").withSmallError().withoutReturnData();
    for (auto* active : getActiveDBSessions()) {
        const auto status = sql::run(step, active, [&](sql::Session& opened) {
            forEachRequirement(
                opened, " JOIN Tb_ExtProductMap USING (ExtID) WHERE ProdID=?", {productId},
                [&](int extId, const CPavoProductInfo& info) { requirements.emplace_back(extId, info); });
        });
        if (status < 0)
            return status;
    }
    return kSuccess;
}

KivoStatus CKivoDBWrapper::getRequiredExtensions(int extId, std::vector<int>& requiredIds) const {
    return read("getRequiredExtensions", [&](sql::Session& session) {
        requiredIds = session.selectColumn<int>("SELECT RequiredExtID FROM Tb_ExtDependency WHERE ExtID=?", {extId});
    });
}

KivoStatus CKivoDBWrapper::getDependentExtensions(int extId, std::vector<int>& dependentIds) const {
    return read("getDependentExtensions", [&](sql::Session& session) {
        dependentIds = session.selectColumn<int>("SELECT ExtID FROM Tb_ExtDependency WHERE RequiredExtID=?", {extId});
    });
}

KivoStatus CKivoDBWrapper::getDependencyInfo(int extId, std::vector<std::string>& names) const {
    return read("getDependencyInfo", [&](sql::Session& session) {
        names = session.selectColumn<std::string>("SELECT ExtName FROM Tb_ExtDependencyInfo WHERE ExtID=?", {extId});
    });
}

KivoStatus CKivoDBWrapper::getRequiredExtensionsCount(int extId, int& count) const {
    return read("getRequiredExtensionsCount", [&](sql::Session& session) {
        count = session.count("SELECT count(*) FROM Tb_ExtDependency WHERE ExtID=?", {extId});
    });
}

KivoStatus CKivoDBWrapper::getDependentExtensionsCount(int extId, int& count) const {
    return read("getDependentExtensionsCount", [&](sql::Session& session) {
        count = session.count("SELECT count(*) FROM Tb_ExtDependency WHERE RequiredExtID=?", {extId});
    });
}

}  // namespace CORVANE_KIVO

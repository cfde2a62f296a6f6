#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"

namespace CORVANE_KIVO {
namespace {

constexpr char kSelectRequirements[] = "SELECT ExtID,ProdName,FamilyName,MinVersion,MaxVersion,Required,Platform,Bit "
                                       "FROM Tb_ExtBasicInfo JOIN Tb_ExtProductInfo USING (ExtID)";

CPavoProductInfo readRequirement(const sql::Row& row, int& extId) {
    CPavoProductInfo product;
    row.read(extId, product.m_name, product.m_familyName, product.m_minVersion, product.m_maxVersion,
             product.m_required, product.m_platform, product.m_bit);
    return product;
}

template <typename Column>
sql::Work listing(const char* query, int extId, std::vector<Column>& column) {
    return [=, &column](sql::Session& session) { column = session.selectColumn<Column>(query, {extId}); };
}

sql::Work counting(const char* query, int extId, int& count) {
    return [=, &count](sql::Session& session) { count = session.count(query, {extId}); };
}

}  // namespace

KivoStatus CKivoDBWrapper::getExtProductInfoList(
    std::vector<std::pair<ExtIdDbInfo, CPavoProductInfo>>& requirements) const {
    const auto append = [&](const sql::Step& step, bool isSystem) {
        return sql::run(step, session(dbTypeOf(isSystem)), [&](sql::Session& session) {
            session.forEachRow(kSelectRequirements, {}, [&](const sql::Row& row) {
                auto& [handle, product] = requirements.emplace_back();
                handle.isSystem = isSystem;
                product = readRequirement(row, handle.extID);
            });
        });
    };

    const sql::Step step("getExtProductInfoList");
    const auto status = append(step.withSuffix(" failed for system DB"), true);
    return status < 0 || context().m_isRunningAsRoot ? status : append(step, false);
}

KivoStatus CKivoDBWrapper::getExtProductInfoListByProductId(
    int productId, std::vector<std::pair<int, CPavoProductInfo>>& requirements) const {
    const auto query = std::string(kSelectRequirements) + " JOIN Tb_ExtProductMap USING (ExtID) WHERE ProdID=?";
    return readActive("getExtProductInfoListByProductId", [&](sql::Session& session) {
        session.forEachRow(query, {productId}, [&](const sql::Row& row) {
            auto& [extId, product] = requirements.emplace_back();
            product = readRequirement(row, extId);
        });
    });
}

KivoStatus CKivoDBWrapper::getRequiredExtensions(int extId, std::vector<int>& requiredIds) const {
    return read("getRequiredExtensions",
                listing("SELECT RequiredExtID FROM Tb_ExtDependency WHERE ExtID=?", extId, requiredIds));
}

KivoStatus CKivoDBWrapper::getDependentExtensions(int extId, std::vector<int>& dependentIds) const {
    return read("getDependentExtensions",
                listing("SELECT ExtID FROM Tb_ExtDependency WHERE RequiredExtID=?", extId, dependentIds));
}

KivoStatus CKivoDBWrapper::getDependencyInfo(int extId, std::vector<std::string>& names) const {
    return read("getDependencyInfo", listing("SELECT ExtName FROM Tb_ExtDependencyInfo WHERE ExtID=?", extId, names));
}

KivoStatus CKivoDBWrapper::getRequiredExtensionsCount(int extId, int& count) const {
    return read("getRequiredExtensionsCount",
                counting("SELECT COUNT(*) FROM Tb_ExtDependency WHERE ExtID=?", extId, count));
}

KivoStatus CKivoDBWrapper::getDependentExtensionsCount(int extId, int& count) const {
    return read("getDependentExtensionsCount",
                counting("SELECT COUNT(*) FROM Tb_ExtDependency WHERE RequiredExtID=?", extId, count));
}

}  // namespace CORVANE_KIVO

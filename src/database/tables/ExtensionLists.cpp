// Lists and counts the extensions, all of them or those of one product.
#include "database/BothDatabases.h"
#include "database/KivoDBWrapper.h"
#include "database/tables/Clauses.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {
namespace {

using namespace sql::clauses;

// Binds the product's id and then a user's.
std::string selectOfProduct(const char* column, const char* userClause) {
    return std::string("SELECT ") + column + " FROM " + kMappedExtensions + " WHERE ProdID=?" + userClause;
}

void appendHandles(bool isSystem, const std::vector<int>& extIds, std::vector<ExtIdDbInfo>& handles) {
    for (const int extId : extIds)
        handles.push_back({isSystem, extId});
}

KivoStatus appendByStatusRows(const CKivoDBWrapper& wrapper, const sql::Step& step, const std::string& specifier,
                              const char* column, const char* userClause, std::vector<ExtIdDbInfo>& handles) {
    int prodId = 0;
    return sql::readBoth(wrapper, step, [&](const sql::Database& db) {
        if (db.isSystem)
            prodId = sql::findProductId(db.session, specifier, kLatestSuite);
        appendHandles(db.isSystem,
                      db.session.selectColumn<int>(selectOfProduct(column, userClause), {prodId, db.userId}), handles);
    });
}

// `step` reports a failure to read the product.
KivoStatus appendListed(const CKivoDBWrapper& wrapper, const sql::Step& step, const std::string& specifier,
                        int userDbUserId, int systemDbUserId, std::vector<ExtIdDbInfo>& handles) {
    auto* const systemSession = wrapper.session(DbType::System);
    int prodId = 0;
    auto status = sql::run(step, systemSession, [&](sql::Session& session) {
        prodId = sql::findProductId(session, specifier, kLatestSuite);
    });
    if (status < 0)
        return status;

    for (auto* const session : wrapper.getActiveDBSessions()) {
        const bool isSystem = session == systemSession;
        std::vector<int> extIds;
        status = CKivoDBWrapper::getExtIdListbyProductIdAndSession(prodId, session,
                                                                   isSystem ? systemDbUserId : userDbUserId, extIds);
        if (status < 0)
            return status;
        appendHandles(isSystem, extIds, handles);
    }
    return kSuccess;
}

}  // namespace

KivoStatus CKivoDBWrapper::getAllextensionIds(std::vector<ExtIdDbInfo>& handles) const {
    return sql::readBoth(*this, "getAllextensionIds", [&](const sql::Database& db) {
        appendHandles(db.isSystem, db.session.selectColumn<int>("SELECT ExtID FROM Tb_ExtBasicInfo"), handles);
    });
}

KivoStatus CKivoDBWrapper::getExtensionCount(int& count) const {
    return read("getExtensionCount",
                [&](sql::Session& session) { count = session.count("SELECT count(*) FROM Tb_ExtBasicInfo"); });
}

KivoStatus CKivoDBWrapper::getExtensionHandlesByProductName(const std::string& specifier,
                                                            std::vector<ExtIdDbInfo>& handles) const {
    return appendByStatusRows(*this, "getExtensionIdbyProductId", specifier, "DISTINCT ExtID", kOfUser, handles);
}

KivoStatus CKivoDBWrapper::getExtensionCountbyProductName(const std::string& specifier, int& count) const {
    const sql::Step step("getExtensionCountbyProductName");
    int prodId = 0;
    auto status = readSystem(step.withSuffix(" get prodids fails"), [&](sql::Session& session) {
        prodId = sql::findProductId(session, specifier, kLatestSuite);
    });
    if (status < 0)
        return status;

    int sum = 0;
    status = sql::readBoth(*this, step, [&](const sql::Database& db) {
        sum += db.session.count(selectOfProduct("count(DISTINCT ExtID)", kOfUser), {prodId, db.userId});
    });
    if (status >= 0)
        count = sum;
    return status;
}

KivoStatus CKivoDBWrapper::getExtensionHandlesByProductNameForOtherUsers(const std::string& specifier,
                                                                         std::vector<ExtIdDbInfo>& handles) const {
    return appendByStatusRows(*this, "getExtensionHandlesbyProductNameForOtherUsers", specifier, "ExtID", kOfOtherUsers,
                              handles);
}

KivoStatus CKivoDBWrapper::getExtensionListbyProductSpecifier(const std::string& specifier, int userDbUserId,
                                                              int systemDbUserId,
                                                              std::vector<ExtIdDbInfo>& handles) const {
    logTrace("CKivoDBWrapper::getExtensionIdbyProductDisplayName");
    return appendListed(*this, "Get Product from name", specifier, userDbUserId, systemDbUserId, handles);
}

KivoStatus CKivoDBWrapper::getExtensionCountbyProductSpecifier(const std::string& specifier, int userDbUserId,
                                                               int systemDbUserId, unsigned long& count) const {
    logTrace("CKivoDBWrapper::getExtensionCountbyProductDisplayName");
    std::vector<ExtIdDbInfo> handles;
    const auto status = appendListed(*this, "getExtensionCountbyProductDisplayName for others", specifier, userDbUserId,
                                     systemDbUserId, handles);
    count = handles.size();
    return status;
}

KivoStatus CKivoDBWrapper::getExtIdListbyProductIdAndSession(int prodId, sql::Session* session, int userId,
                                                             std::vector<int>& extIds) {
    const auto step = sql::Step("getExtIdListbyProductIdAndSession").withSmallError().withoutReturnData();
    return sql::run(step, session, [&](sql::Session& opened) {
        extIds = opened.selectColumn<int>(
            selectOfProduct("ExtID", kOfUser) + kInListedState + " GROUP BY ExtName, ExtIDInFile, ExtVersion",
            {prodId, userId});
    });
}

}  // namespace CORVANE_KIVO

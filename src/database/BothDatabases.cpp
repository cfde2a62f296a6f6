#include "database/BothDatabases.h"

#include "foundation/LibraryContext.h"

namespace CORVANE_KIVO::sql {

KivoStatus readBoth(const CKivoDBWrapper& wrapper, const Step& step,
                    const std::function<void(const Database&)>& visit) {
    const bool readsUserDB = !context().m_isRunningAsRoot;
    if (readsUserDB && !wrapper.isOpen(DbType::User))
        return kErrDBNoSession;

    const auto read = [&](DbType type) {
        return run(step, wrapper.session(type), [&](Session& session) {
            visit({session, type == DbType::System, context().currentUser(type).id});
        });
    };
    const auto status = read(DbType::System);
    return status >= 0 && readsUserDB ? read(DbType::User) : status;
}

KivoStatus findHandle(const CKivoDBWrapper& wrapper, const Step& step, ExtIdDbInfo& handle,
                      const std::function<std::optional<int>(const Database&)>& find) {
    std::optional<int> extId;
    const auto status = readBoth(wrapper, step, [&](const Database& db) {
        if (extId)
            return;
        extId = find(db);
        if (extId)
            handle = {db.isSystem, *extId};
    });
    if (status < 0 || extId)
        return status;
    return context().m_isRunningAsRoot ? kErrExtensionNotFound : kErrDBNotFound;
}

int findProductId(Session& systemSession, const std::string& specifier, KivoSuiteId latestSuite) {
    int prodId = -1;
    systemSession.selectOne("SELECT ProdID FROM Tb_ProductInfo WHERE Specifier=? AND SuiteID<=?",
                            {specifier, latestSuite}, prodId);
    return prodId;
}

}  // namespace CORVANE_KIVO::sql

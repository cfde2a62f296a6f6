#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"
#include "privileged/records/ElevateDBWrapper.h"

namespace CORVANE_KIVO {
namespace {

CKivoElevateDBWrapper& batch() {
    return CKivoElevateDBWrapper::getInstance();
}

int depthOf(const sql::Session* session) {
    return session ? session->transactionDepth() : 0;
}

KivoStatus beginOn(sql::Session* target) {
    return sql::run("beginTransaction", target, [](sql::Session& session) { session.begin(); });
}

// `counter` is what the log calls the depth of this kind of transaction.
KivoStatus endOn(sql::Session* target, const char* counter) {
    return sql::run("endTransaction", target, [&](sql::Session& session) {
        if (session.transactionDepth() > 0)
            session.commit();
        else
            logWarning("CKivoDBWrapper::endTransaction: invalid %s %d!", counter, session.transactionDepth());
    });
}

void rollbackOn(sql::Session* session, const char* counter) {
    if (depthOf(session) > 0)
        session->rollback();
    else
        logError("CKivoDBWrapper::rollbackTransaction: invalid %s %d!", counter, depthOf(session));
}

}  // namespace

KivoStatus CKivoDBWrapper::beginTransaction() {
    if (LaunchTezuForSystemDB())
        return beginTransactionOnSystemDB();
    const auto status = beginOn(m_session);
    if (status >= 0 && depthOf(m_session) == 1)
        logDebug("CKivoDBWrapper::beginTransaction, isSystem %d", m_isSystemSession);
    return status;
}

KivoStatus CKivoDBWrapper::endTransaction() {
    if (LaunchTezuForSystemDB())
        return endTransactionOnSystemDB();
    if (depthOf(m_session) == 1)
        logDebug("CKivoDBWrapper::endTransaction, isSystem %d", m_isSystemSession);
    return endOn(m_session, "m_transactionRefCnt");
}

void CKivoDBWrapper::rollbackTransaction() {
    if (LaunchTezuForSystemDB())
        batch().dropBatch();
    else
        rollbackOn(m_session, "m_transactionRefCnt");
}

KivoStatus CKivoDBWrapper::beginTransactionOnSystemDB() {
    if (!m_systemSession)
        return kErrDBNoSession;
    if (LaunchTezuForSystemDB()) {
        batch().openBatch();
        return kSuccess;
    }
    if (m_systemSession->transactionDepth() == 0)
        logTrace("CKivoDBWrapper::beginTransactionOnSystemDB, Transaction on system begins");
    return beginOn(m_systemSession.get());
}

KivoStatus CKivoDBWrapper::endTransactionOnSystemDB() {
    if (!m_systemSession)
        return kErrDBNoSession;
    if (!LaunchTezuForSystemDB()) {
        if (m_systemSession->transactionDepth() == 1)
            logTrace("CKivoDBWrapper::endTransactionOnSystemDB, Transaction on system ends");
        return endOn(m_systemSession.get(), "m_transactionRefCntSystem");
    }
    if (batch().isTransaction() && m_systemSession->transactionDepth() > 0) {
        logWarning("CKivoDBWrapper::endTransactionOnSystemDB, transaction has already started for System DB. This "
                   "might lock the DB session");
        logWarning("CKivoDBWrapper::endTransactionOnSystemDB, transaction has already started for m_session for DB %d. "
                   "This might lock the DB session",
                   m_isSystemSession);
    }
    return sql::run("endTransaction", m_systemSession.get(), [](sql::Session&) { return batch().closeBatch(); });
}

void CKivoDBWrapper::rollbackTransactionOnSystemDB() {
    if (LaunchTezuForSystemDB())
        batch().dropBatch();
    else
        rollbackOn(m_systemSession.get(), "m_transactionRefCntSystem");
}

KivoStatus CKivoDBWrapper::beginTransactionOnUserDB() {
    return beginOn(m_userSession.get());
}

KivoStatus CKivoDBWrapper::endTransactionOnUserDB() {
    return endOn(m_userSession.get(), "m_transactionRefCntUser");
}

void CKivoDBWrapper::rollbackTransactionOnUserDB() {
    rollbackOn(m_userSession.get(), "m_transactionRefCntUser");
}

}  // namespace CORVANE_KIVO

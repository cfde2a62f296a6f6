/*
 * Keeps the one shared instance and decides which session an operation uses and by which road a
 * write goes. Selecting a database sets the current session and its flag together. Reads run
 * directly on a session, while a process that is not root queues its system writes as records.
 */
#include "database/KivoDBWrapper.h"

#include <mutex>

#include "database/Frame.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "privileged/records/ElevateDBWrapper.h"

namespace CORVANE_KIVO {
namespace {

// A host that exits without KivoTerminate leaves the instance alone: POCO's own statics may be gone by then.
constinit std::mutex dbWrapperMtx;
constinit CKivoDBWrapper* theInstance = nullptr;

}  // namespace

CKivoDBWrapper& CKivoDBWrapper::getInstance() {
    const std::lock_guard lock(dbWrapperMtx);
    if (!theInstance)
        theInstance = std::make_unique<CKivoDBWrapper>().release();
    return *theInstance;
}

void CKivoDBWrapper::setInstance(std::unique_ptr<CKivoDBWrapper> instance) {
    const std::lock_guard lock(dbWrapperMtx);
    // The old instance moves into the parameter, which outlives the lock, so its destructor closes
    // the databases with the mutex already free.
    instance.reset(std::exchange(theInstance, instance.release()));
}

void CKivoDBWrapper::terminate() {
    CKivoElevateDBWrapper::terminate();
    setInstance(nullptr);
}

// Defined here, where Session is a complete type, as the unique_ptr members require.
CKivoDBWrapper::CKivoDBWrapper() = default;

CKivoDBWrapper::~CKivoDBWrapper() {
    shutdown();
}

void CKivoDBWrapper::setExtensionDBSession(bool isSystem) {
    logTrace("CKivoDBWrapper::setExtensionDBSession, set current session to %d", isSystem);
    // Null when that database is not open; direct work on the current session then answers
    // kErrDBNoSession.
    m_session = session(dbTypeOf(isSystem));
    m_isSystemSession = isSystem;
}

int CKivoDBWrapper::getCurrentUserId() const {
    return context().currentUser(dbTypeOf(m_isSystemSession)).id;
}

bool CKivoDBWrapper::LaunchTezu() {
    return !context().m_isRunningAsRoot;
}

std::vector<sql::Session*> CKivoDBWrapper::getActiveDBSessions() const {
    // Root with m_isSysteDBReadOnly set gets both sessions, as does a process that is not root.
    // Either entry may be null.
    if (context().m_isRunningAsRoot && !context().m_isSysteDBReadOnly)
        return {m_systemSession.get()};
    return {m_systemSession.get(), m_userSession.get()};
}

sql::Session* CKivoDBWrapper::getActiveUserDBSessions() const {
    return session(dbTypeOf(context().m_isSysteDBReadOnly));
}

KivoStatus CKivoDBWrapper::read(const sql::Step& step, const sql::Work& work) const {
    return sql::run(step, m_session, work);
}

KivoStatus CKivoDBWrapper::write(const sql::Step& step, const sql::Records& records, const sql::Work& work) {
    // On the queue road the work never runs and m_session is not tested, so both arguments must
    // describe the same change.
    return LaunchTezuForSystemDB() ? sql::queue(step, records) : sql::runInTransaction(step, m_session, work);
}

KivoStatus CKivoDBWrapper::readSystem(const sql::Step& step, const sql::Work& work) const {
    return sql::run(step, m_systemSession.get(), work);
}

KivoStatus CKivoDBWrapper::writeSystem(const sql::Step& step, const sql::Records& records, const sql::Work& work) {
    return LaunchTezu() ? sql::queue(step, records) : sql::runInTransaction(step, m_systemSession.get(), work);
}

KivoStatus CKivoDBWrapper::readActive(const char* name, const sql::Work& work) const {
    const auto step = sql::Step(name).withSmallError().withoutReturnData();
    // The same work runs once for each session; what it gathered from the first is not undone when
    // the second fails.
    for (auto* active : getActiveDBSessions()) {
        if (const auto status = sql::run(step, active, work); status < 0)
            return status;
    }
    return kSuccess;
}

}  // namespace CORVANE_KIVO

/*
 * Lets code work on the system session or the other one, and end a transaction on the session
 * where it began, while the caller's choice of session is restored.
 */
#include "database/Scopes.h"

#include <utility>

#include "database/KivoDBWrapper.h"

namespace CORVANE_KIVO {
namespace {

void makeCurrent(bool isSystem) {
    if (database().isSystemSession() != isSystem)
        database().setExtensionDBSession(isSystem);
}

}  // namespace

ScopedSession::ScopedSession() : m_wasSystem(database().isSystemSession()) {}

ScopedSession::ScopedSession(bool isSystem) : ScopedSession() {
    database().setExtensionDBSession(isSystem);
}

ScopedSession::~ScopedSession() {
    makeCurrent(m_wasSystem);
}

ScopedTransaction::ScopedTransaction()
    : m_isSystem(database().isSystemSession()),
      m_beginStatus(database().beginTransaction()),
      m_isOpen(m_beginStatus >= 0) {}

ScopedTransaction::~ScopedTransaction() {
    if (!m_isOpen)
        return;
    const ScopedSession callersSession;
    makeCurrent(m_isSystem);
    database().rollbackTransaction();
}

KivoStatus ScopedTransaction::commit() {
    // The flag is cleared before the end is attempted, so the destructor does not roll back after
    // a failed commit. A second call returns the begin status.
    if (!std::exchange(m_isOpen, false))
        return m_beginStatus;
    const ScopedSession callersSession;
    makeCurrent(m_isSystem);
    return database().endTransaction();
}

}  // namespace CORVANE_KIVO

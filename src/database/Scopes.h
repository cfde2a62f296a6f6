#pragma once

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

// Makes the caller's session current again at the end of the scope.
class ScopedSession {
public:
    ScopedSession();
    explicit ScopedSession(bool isSystem);
    ScopedSession(const ScopedSession&) = delete;
    ScopedSession& operator=(const ScopedSession&) = delete;
    ~ScopedSession();

private:
    bool m_wasSystem;
};

// A transaction on the session that is current now, whichever is current at its end. Unless committed it is rolled
// back at the end of the scope.
class ScopedTransaction {
public:
    ScopedTransaction();
    ScopedTransaction(const ScopedTransaction&) = delete;
    ScopedTransaction& operator=(const ScopedTransaction&) = delete;
    ~ScopedTransaction();

    // How the begin went. After a failure there is no transaction, and commit() answers the same.
    KivoStatus status() const { return m_beginStatus; }
    [[nodiscard]] KivoStatus commit();

private:
    bool m_isSystem;
    KivoStatus m_beginStatus;
    bool m_isOpen;
};

}  // namespace CORVANE_KIVO

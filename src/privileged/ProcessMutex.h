#pragma once

namespace CORVANE_KIVO {

// Keeps other processes that use the library waiting until the end of the scope. A lock that cannot be taken is
// logged, and the caller goes on without it.
//
// The lock belongs to the process: threads do not wait for one another, and of nested scopes the first to end
// releases it.
class CKivoProcessMutex {
public:
    // Opens the lock file, which the first scope would do otherwise. For use when the library is loaded.
    static void openLockFile();

    CKivoProcessMutex();
    CKivoProcessMutex(const CKivoProcessMutex&) = delete;
    CKivoProcessMutex& operator=(const CKivoProcessMutex&) = delete;
    ~CKivoProcessMutex();
};

}  // namespace CORVANE_KIVO

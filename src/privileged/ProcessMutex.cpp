#include "privileged/ProcessMutex.h"

#include <unistd.h>

#include "foundation/Log.h"
#include "privileged/FileLock.h"

namespace CORVANE_KIVO {
namespace {

// There is one descriptor for the whole process, since closing any other would release the lock.
int lockFileDescriptor() {
    static const CKivoFileLock lockFile;
    return lockFile.descriptor();
}

bool setWholeFileLock(short type) {
    return CKivoFileLock::flockExec(lockFileDescriptor(), type, 0, SEEK_SET, 0, false);
}

}  // namespace

void CKivoProcessMutex::openLockFile() {
    lockFileDescriptor();
}

CKivoProcessMutex::CKivoProcessMutex() {
    if (lockFileDescriptor() < 0)
        logWarning("CKivoProcessMutex::CKivoProcessMutex: failed to init m_fd.");
    else if (!setWholeFileLock(F_WRLCK))
        logWarning("CKivoProcessMutex::CKivoProcessMutex: failed to flockExec");
}

CKivoProcessMutex::~CKivoProcessMutex() {
    if (lockFileDescriptor() >= 0 && !setWholeFileLock(F_UNLCK))
        logWarning("CKivoProcessMutex::~CKivoProcessMutex: failed to flockExec");
}

}  // namespace CORVANE_KIVO

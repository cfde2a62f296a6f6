#pragma once

#include <sys/types.h>

#include "platform/FileDescriptor.h"

namespace CORVANE_KIVO {

// The open lock file, which the processes of every user share. Its content is never used.
class CKivoFileLock {
public:
    static constexpr char kPath[] = "/tmp/KivoProcessMutex";

    // Opens or makes the file; anything but a regular file in its place is left unopened. Afterwards the process has
    // the file-creation mask 022, on which the modes of installed files rely.
    CKivoFileLock();

    // Negative when the file is not open.
    int descriptor() const { return m_file.get(); }

    // Sets a record lock of the type F_RDLCK, F_WRLCK or F_UNLCK. A length of 0 reaches to the end of the file.
    static bool flockExec(int descriptor, short type, off_t start, short whence, off_t length, bool noWait);

private:
    platform::FileDescriptor m_file;
};

}  // namespace CORVANE_KIVO

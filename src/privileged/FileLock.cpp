#include "privileged/FileLock.h"

#include <sys/stat.h>

#include "platform/Folders.h"
#include "platform/Root.h"

namespace CORVANE_KIVO {
namespace {

using platform::FileDescriptor;

// In a sticky folder the system may refuse O_CREAT on another user's file, so creating comes second.
FileDescriptor openOrCreate(const std::string& path) {
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK;
    if (auto file = FileDescriptor::open(path, kFlags); file || errno != ENOENT)
        return file;
    if (auto file = FileDescriptor::open(path, kFlags | O_CREAT | O_EXCL, DEFFILEMODE); file || errno != EEXIST)
        return file;
    return FileDescriptor::open(path, kFlags);
}

}  // namespace

CKivoFileLock::CKivoFileLock() {
    platform::sharedTemporaryFolder();
    ::umask(0);
    m_file = openOrCreate(platform::realPath(kPath));
    ::umask(S_IWGRP | S_IWOTH);

    if (struct stat facts{}; ::fstat(m_file.get(), &facts) != 0 || !S_ISREG(facts.st_mode))
        m_file.close();
}

bool CKivoFileLock::flockExec(int descriptor, short type, off_t start, short whence, off_t length, bool noWait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = whence;
    lock.l_start = start;
    lock.l_len = length;
    const int command = noWait ? F_SETLK : F_SETLKW;
    return descriptor >= 0 && platform::retryOnInterrupt([&] { return ::fcntl(descriptor, command, &lock); }) == 0;
}

}  // namespace CORVANE_KIVO

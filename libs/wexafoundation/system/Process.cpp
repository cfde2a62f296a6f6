#include "wexafoundation/system/Process.h"

#include <sys/wait.h>
#include <sysexits.h>
#include <unistd.h>

#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/Kernel.h"
#include "platform/Root.h"
#include "wexafoundation/collections/List.h"
#include "wexafoundation/system/Posix.h"

namespace wexafoundation::IWexaProcess {
namespace {

constexpr int kSignalStatusBase = 128;

// The texts live in the thread's pool.
std::vector<char*> ArgumentVector(const IWexaString* path, const IWexaList* arguments) {
    std::vector<char*> words{const_cast<char*>(path->UTF8String())};
    for (int i = 0; i < arguments->Count(); ++i)
        words.push_back(const_cast<char*>(WexaCast<IWexaString>(arguments->Get(i))->UTF8String()));
    words.push_back(nullptr);
    return words;
}

// Runs in the child of a process with threads, and so may neither allocate nor throw.
[[noreturn]] void BecomeProgram(char* const* words, bool detach) {
    if (const pid_t grandchild = detach ? ::fork() : 0; grandchild != 0)
        ::_exit(grandchild < 0 ? EX_OSERR : EX_OK);
    platform::closeDescriptorsFrom(STDERR_FILENO + 1);
    ::execv(words[0], words);
    ::_exit(EX_OSERR);
}

int WaitForStatus(pid_t child) {
    int status = 0;
    // A host that ignores the ends of its children leaves no status to collect.
    if (platform::retryOnInterrupt([&] { return ::waitpid(child, &status, 0); }) == -1)
        return errno == ECHILD ? 0 : -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? kSignalStatusBase + WTERMSIG(status) : status;
}

int ForkExec(const IWexaString* path, const IWexaList* arguments, bool detach) {
    const auto words = ArgumentVector(WexaAssert::NotNull(path), WexaAssert::NotNull(arguments));
    if (!S_ISREG(Posix::Stat(words[0]).st_mode))
        PosixError::Throw(EACCES, "Invalid executable: %s", words[0]);

    const pid_t child = Posix::Fork();
    if (child == 0)
        BecomeProgram(words.data(), detach);
    return WaitForStatus(child);
}

}  // namespace

int Execute(const IWexaString* path, const IWexaList* arguments) {
    return ForkExec(path, arguments, false);
}

int Detach(const IWexaString* path, const IWexaList* arguments) {
    return ForkExec(path, arguments, true);
}

void Open(IWexaString* path) {
    const auto* tool = IWexaString::UTF8String(platform::realPath("/usr/bin/open").c_str());
    if (const int status = Execute(tool, IWexaList::ListWithArgs(WexaAssert::NotNull(path))); status != 0)
        IWexaException::Throw("open('%@' failed: %d", path, status);
}

}  // namespace wexafoundation::IWexaProcess

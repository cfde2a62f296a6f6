#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>

#include <array>
#include <functional>
#include <set>

#include "SystemTest.h"
#include "platform/FileDescriptor.h"
#include "wexafoundation/core/Allocator.h"
#include "wexafoundation/system/Posix.h"

namespace wexafoundation {
namespace {

using platform::FileDescriptor;
using platform::Readiness;
using testing::StartsWith;
using PosixTest = SystemTest;

TEST_F(PosixTest, TheErrorNumberChoosesTheException) {
    const std::pair<int, std::string> cases[] = {
        {ENOENT, "WexaFileNotFound"}, {ENOTDIR, "WexaFileNotFound"}, {EACCES, "WexaAccessDenied"},
        {EEXIST, "WexaFileExists"},   {ENOSPC, "WexaDiskFull"},      {EDQUOT, "WexaDiskFull"},
        {EPERM, "WexaSysError"},      {EPIPE, "WexaSysError"},       {ECONNREFUSED, "WexaSysError"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { PosixError::Throw("recv", c.first); }),
                  c.second + ": recv() failed" + suffix(c.first));
        try {
            PosixError::Throw(string("ready"), c.first);
        } catch (const WexaSysError& failure) {
            EXPECT_EQ(failure.Code(), c.first);
            EXPECT_STREQ(failure.Domain(), "Posix");
        }
    }
    for (const int unknown : {0, -1, 100000})
        EXPECT_EQ(textOf(PosixError::ToString(unknown)), "N/A");
}

TEST_F(PosixTest, ABrokenPipeOnADescriptorIsTheEndOfItsStream) {
    const PosixError::Data channel{7};
    const std::function<void(int)> forms[] = {
        [&](int) { PosixError::Throw(channel, "send"); },
        [&](int error) { PosixError::Throw(channel, "send", error); },
        [&](int error) { PosixError::Throw(channel, error, "%@() failed", string("send")); },
        [&](int error) { PosixError::Throw(channel, string("send() failed" + suffix(error)), error); },
    };
    for (const auto& fail : forms) {
        EXPECT_EQ(failureOf([&] { fail(errno = EIO); }), "WexaSysError: send() failed" + suffix(EIO));
        try {
            fail(errno = EPIPE);
        } catch (const WexaEndOfFile& end) {
            EXPECT_EQ(end.ChannelId(), 7);
            EXPECT_EQ(textOf(end.What()), "send() failed" + suffix(EPIPE));
        }
    }
}

TEST_F(PosixTest, AFailureNamesTheCallAndItsArguments) {
    using namespace Posix;
    Chdir(at("/").c_str());
    support::writeFile(at("/file"));
    char byte = 0;
    char* const nothing[] = {nullptr};
    const struct {
        std::function<void()> call;
        std::string message;
        int error;
    } cases[] = {
        {[] { Open("no%s", O_WRONLY, 0); }, "open('no%s', 1) failed", ENOENT},
        {[] { Close(-1); }, "close() failed", EBADF},
        {[] { Dup(-1); }, "dup(-1) failed", EBADF},
        {[] { Dup2(-1, 90); }, "dup2(-1, 90) failed", EBADF},
        {[] { FSync(-1); }, "fsync(-1) failed", EBADF},
        {[] { Fcntl(-1, 1, 2); }, "fcntl(-1, 1, 2) failed", EBADF},
        {[] { Fstat(-1); }, "fstat('-1') failed", EBADF},
        {[] { Lseek(-1, 0, SEEK_SET); }, "lseek() failed", EBADF},
        {[&] { Write(-1, &byte, 1); }, "write() failed", EBADF},
        {[] { Lstat("no"); }, "lstat('no') failed", ENOENT},
        {[] { Statfs("no"); }, "statfs('no') failed", ENOENT},
        {[] { Exists("file/below"); }, "stat('file/below') failed", ENOTDIR},
        {[] { Link("no", "new"); }, "link('no', 'new') failed", ENOENT},
        {[&] { Readlink("file", &byte, 1); }, "readlink('file') failed", EINVAL},
        {[] { Mkdir("file", 0777); }, "mkdir('file', 511) failed", EEXIST},
        {[] { Rmdir("file"); }, "rmdir('file') failed", ENOTDIR},
        {[] { Chroot("no"); }, "chroot('no') failed", ENOENT},
        {[] { Opendir("file"); }, "opendir('file') failed", ENOTDIR},
        {[&] { Getcwd(&byte, 1); }, "getcwd() failed", ERANGE},
        {[] { Setenv("a=b", "c", true); }, "setenv('a=b', 'c') failed", EINVAL},
        {[&] { Execve("no", nothing, nothing); }, "execve('no') failed", ENOENT},
        {[] { Mmap(nullptr, 1, PROT_READ, MAP_SHARED, -1, 0); }, "mmap() failed", EBADF},
        {[] { Munmap(nullptr, 0); }, "munmap(0x0, 0x0) failed", EINVAL},
        {[] { Sysctl("no.such", nullptr, 0); }, "sysctlbyname('no.such') failed", ENOENT},
        {[] { Kevent(-1, Readiness{.read = true}); }, "kqueue() failed", EBADF},
    };
    for (const auto& c : cases)
        EXPECT_THAT(failureOf(c.call), testing::EndsWith(": " + c.message + suffix(c.error)));

    EXPECT_EQ(TryDup(-1), -1);
    EXPECT_EQ(Makepath(string(std::string(1023, 'a'))).size(), 1023);
    const auto tooLong = std::string(1022, 'a') + "é";
    EXPECT_EQ(failureOf([&] { Makepath(string(tooLong)); }),
              "WexaSysError: path too long: '" + tooLong + "'" + suffix(ENAMETOOLONG));
}

TEST_F(PosixTest, NoDescriptorReachesAnotherProgram) {
    std::array<int, 6> descriptors{};
    Posix::Pipe(descriptors[0], descriptors[1]);
    Posix::Socketpair(descriptors[2], descriptors[3], AF_UNIX, SOCK_STREAM, 0);
    descriptors[4] = Posix::Dup(descriptors[0]);
    descriptors[5] = Posix::Open(at("/").c_str(), O_RDONLY, 0);
    for (const int descriptor : descriptors)
        EXPECT_EQ(Posix::Fcntl(descriptor, F_GETFD, 0), FD_CLOEXEC);
}

TEST_F(PosixTest, TheEndOfAListingIsNoFailureButAFaultyEntryIs) {
    support::writeFile(at("/folder/file"));
    DIR* folder = Posix::Opendir(at("/folder").c_str());
    std::set<std::string> names;
    for (const dirent* entry; errno = EIO, entry = Posix::Readdir(folder);)
        names.insert(entry->d_name);
    ::closedir(folder);
    EXPECT_THAT(names, testing::ElementsAre(".", "..", "file"));

    auto missing = at("/missing");
    char* const roots[] = {missing.data(), nullptr};
    FTS* walk = Posix::Fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, nullptr);
    EXPECT_EQ(failureOf([&] { Posix::Fts_read(walk); }), "WexaFileNotFound: fts_read() failed" + suffix(ENOENT));
    EXPECT_EQ(Posix::Fts_read(walk), nullptr);
    Posix::Fts_close(walk);
}

TEST_F(PosixTest, TheLoaderFindsSymbolsOrSaysWhyNot) {
    void* program = Posix::Dlopen(nullptr, RTLD_NOW);
    EXPECT_EQ(reinterpret_cast<pid_t (*)()>(Posix::Dlsym(program, "getpid"))(), ::getpid());
    Posix::Dlclose(program);
    EXPECT_THAT(failureOf([] { Posix::Dlsym("noSuch"); }), StartsWith("WexaException: dlsym('noSuch') failed: "));
    EXPECT_THAT(failureOf([] { Posix::Dlopen("/no", RTLD_NOW); }), StartsWith("WexaException: dlopen('/no') failed: "));

    char byte = 0;
    size_t size = 1;
    EXPECT_EQ(failureOf([&] { Posix::NSGetExecutablePath(&byte, size); }),
              "WexaException: _NSGetExecutablePath() failed");
    EXPECT_GT(size, 1);
}

TEST_F(PosixTest, AKernelSettingIsReadBeforeItIsSet) {
    const auto file = support::writeFile(at("/proc/sys/kernel/hostname"), "before\n");
    std::string value(6, ' ');
    EXPECT_EQ(Posix::Sysctl("kernel.hostname", nullptr, 0), 6);
    EXPECT_THROW(Posix::Sysctl("kernel.hostname", value.data(), 5, "lost", 4), WexaSysError);
    EXPECT_EQ(Posix::Sysctl("kernel.hostname", value.data(), 6, "after", 5), 6);
    EXPECT_EQ(value, "before");
    EXPECT_EQ(support::contentOf(file), "after");
}

TEST_F(PosixTest, AQueueReportsWhatItWatches) {
    int near = 0;
    int far = 0;
    Posix::Socketpair(near, far, AF_UNIX, SOCK_STREAM, 0);
    const FileDescriptor queue(Posix::Kqueue());
    const auto briefly = Posix::TimeSpec(0.01);
    const auto next = [&] { return Posix::Kevent(queue.get(), &briefly); };

    Posix::Kevent(queue.get(), Readiness{near, true, true});
    EXPECT_EQ(next(), (Readiness{near, false, true}));
    Posix::Kevent(queue.get(), Readiness{near, true, false});
    EXPECT_EQ(next(), Readiness{});
    Posix::Close(far);
    EXPECT_EQ(Posix::Kevent(queue.get(), nullptr), (Readiness{near, true, false}));
    Posix::Kevent(queue.get(), Readiness{near});
    EXPECT_EQ(next(), Readiness{});
}

TEST_F(PosixTest, TimesAreCutToTheirUnit) {
    EXPECT_EQ(Posix::TimeVal(1.2500009).tv_usec, 250000);
    EXPECT_EQ(Posix::TimeVal(Posix::TimeVal(7.25)), 7.25);
    EXPECT_EQ(Posix::TimeSpec(Posix::TimeSpec(7.5)), 7.5);
    EXPECT_GT(Posix::Duration(std::numeric_limits<double>::infinity()), std::chrono::years(10));
    EXPECT_EQ(Posix::Duration(-1).count(), 0);
}

TEST_F(PosixTest, ThePageAllocatorAlignsAndDoesNotReallocate) {
    auto* pages = IWexaAllocator::VM_Allocator();
    void* memory = pages->Allocate(10);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % ::getpagesize(), 0);
    EXPECT_THROW(pages->Reallocate(memory, 20), WexaUnsupportedOperation);
    pages->Deallocate(memory);
}

}  // namespace
}  // namespace wexafoundation

#include "wexafoundation/system/Posix.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Kernel.h"
#include "platform/System.h"

namespace wexafoundation::Posix {
namespace {

constexpr double kMicrosecondsPerSecond = 1e6;
constexpr double kNanosecondsPerSecond = 1e9;

// Some thirty years, which every count of nanoseconds can hold on top of the present time.
constexpr double kLongestWait = 1e9;

template <class Result>
bool IsFailure(Result result) {
    if constexpr (std::is_pointer_v<Result>)
        return !result;
    else
        return result == -1;
}

// Passes on the result of a call. A failure is told by the call's name, or by a format when there are arguments.
template <class Result, class... Arguments>
Result Checked(Result result, const char* text, Arguments... arguments) {
    if (!IsFailure(result))
        return result;
    if constexpr (sizeof...(arguments) == 0)
        PosixError::Throw(text);
    else
        PosixError::Throw(errno, text, arguments...);
}

// For the calls that answer null both at the end and on a failure.
template <class Call>
auto NextOrEnd(const char* name, Call call) {
    errno = 0;
    auto* entry = call();
    if (!entry && errno != 0)
        PosixError::Throw(name);
    return entry;
}

template <class Call>
FTSENT* NextSoundEntry(const char* name, Call call) {
    FTSENT* entry = NextOrEnd(name, call);
    if (entry && entry->fts_errno != 0)
        PosixError::Throw(name, entry->fts_errno);
    return entry;
}

char** Table(char** table, const char* accessor) {
    if (!table)
        IWexaException::Throw("%s() returned NULL", accessor);
    return table;
}

// Whole seconds, and the rest in a finer unit. A time too far away to count, as for "never", is brought nearer.
std::pair<time_t, long> Split(double seconds, double unitsPerSecond) {
    constexpr double kFarthest = 0x1p63 - 1024;  // the last double that a time_t holds
    double whole = 0;
    const double fraction = std::modf(std::isnan(seconds) ? 0 : std::clamp(seconds, -kFarthest, kFarthest), &whole);
    return {static_cast<time_t>(whole), static_cast<long>(fraction * unitsPerSecond)};
}

}  // namespace

int Open(const char* path, int flags, mode_t mode) {
    return Checked(::open(path, flags | O_CLOEXEC, mode), "open('%s', %d) failed", path, flags);
}

int Close(int descriptor) {
    return Checked(::close(descriptor), "close");
}

int Dup(int descriptor) {
    return Checked(TryDup(descriptor), "dup(%d) failed", descriptor);
}

int TryDup(int descriptor) {
    return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

int Dup2(int descriptor, int newDescriptor) {
    return Checked(::dup2(descriptor, newDescriptor), "dup2(%d, %d) failed", descriptor, newDescriptor);
}

void Pipe(int& readEnd, int& writeEnd) {
    std::array<int, 2> ends{};
    Checked(::pipe2(ends.data(), O_CLOEXEC), "pipe");
    readEnd = ends[0];
    writeEnd = ends[1];
}

void Socketpair(int& first, int& second, int domain, int type, int protocol) {
    std::array<int, 2> ends{};
    Checked(::socketpair(domain, type | SOCK_CLOEXEC, protocol, ends.data()), "socketpair");
    first = ends[0];
    second = ends[1];
}

ssize_t Read(int descriptor, void* buffer, size_t count) {
    return Checked(::read(descriptor, buffer, count), "read");
}

ssize_t Write(int descriptor, const void* buffer, size_t count) {
    return Checked(::write(descriptor, buffer, count), "write");
}

off_t Lseek(int descriptor, off_t offset, int whence) {
    return Checked(::lseek(descriptor, offset, whence), "lseek");
}

void Ftruncate(int descriptor, off_t length) {
    Checked(::ftruncate(descriptor, length), "ftruncate");
}

void FSync(int descriptor) {
    Checked(::fsync(descriptor), "fsync(%d) failed", descriptor);
}

void FLock(int descriptor, int operation) {
    Checked(::flock(descriptor, operation), "flock(%d, %d) failed", descriptor, operation);
}

int Fcntl(int descriptor, int command, int argument) {
    return Checked(::fcntl(descriptor, command, argument), "fcntl(%d, %d, %d) failed", descriptor, command, argument);
}

struct stat Fstat(int descriptor) {
    struct stat status {};
    Checked(::fstat(descriptor, &status), "fstat('%d') failed", descriptor);
    return status;
}

struct stat Stat(const char* path) {
    struct stat status {};
    Checked(::stat(path, &status), "stat('%s') failed", path);
    return status;
}

struct stat Lstat(const char* path) {
    struct stat status {};
    Checked(::lstat(path, &status), "lstat('%s') failed", path);
    return status;
}

struct statvfs Statfs(const char* path) {
    struct statvfs status {};
    Checked(::statvfs(path, &status), "statfs('%s') failed", path);
    return status;
}

bool Exists(const char* path) {
    struct stat status {};
    const bool exists = ::stat(path, &status) == 0;
    if (!exists && errno != ENOENT)
        PosixError::Throw(errno, "stat('%s') failed", path);
    return exists;
}

void Link(const char* existing, const char* link) {
    Checked(::link(existing, link), "link('%s', '%s') failed", existing, link);
}

void Symlink(const char* target, const char* link) {
    Checked(::symlink(target, link), "symlink('%s', '%s') failed", target, link);
}

ssize_t Readlink(const char* path, char* buffer, size_t size) {
    return Checked(::readlink(path, buffer, size), "readlink('%s') failed", path);
}

void Unlink(const char* path) {
    Checked(::unlink(path), "unlink('%s') failed", path);
}

void Rename(const char* oldPath, const char* newPath) {
    Checked(::rename(oldPath, newPath), "rename('%s', '%s') failed", oldPath, newPath);
}

std::string Realpath(const char* path) {
    std::array<char, PATH_MAX> resolved;
    return Checked(::realpath(path, resolved.data()), "realpath('%s') failed", path);
}

std::string Makepath(const IWexaString* path) {
    auto text = WexaAssert::NotNull(path)->ToStdString();
    if (text.size() >= kPathCapacity)
        PosixError::Throw(ENAMETOOLONG, "path too long: '%@'", path);
    return text;
}

void Mkdir(const char* path, mode_t mode) {
    Checked(::mkdir(path, mode), "mkdir('%s', %d) failed", path, mode);
}

void Rmdir(const char* path) {
    Checked(::rmdir(path), "rmdir('%s') failed", path);
}

void Chdir(const char* path) {
    Checked(::chdir(path), "chdir('%s') failed", path);
}

void Chroot(const char* path) {
    Checked(::chroot(path), "chroot('%s') failed", path);
}

char* Getcwd(char* buffer, size_t size) {
    return Checked(::getcwd(buffer, size), "getcwd");
}

DIR* Opendir(const char* path) {
    return Checked(::opendir(path), "opendir('%s') failed", path);
}

const dirent* Readdir(DIR* folder) {
    return NextOrEnd("readdir", [&] { return ::readdir(folder); });
}

FTS* Fts_open(char* const* paths, int options, int (*compare)(const FTSENT**, const FTSENT**)) {
    return Checked(::fts_open(paths, options, compare), "fts_open('%s') failed", paths[0]);
}

FTSENT* Fts_read(FTS* walk) {
    return NextSoundEntry("fts_read", [&] { return ::fts_read(walk); });
}

FTSENT* Fts_children(FTS* walk, int options) {
    return NextSoundEntry("fts_children", [&] { return ::fts_children(walk, options); });
}

void Fts_close(FTS* walk) {
    Checked(::fts_close(walk), "fts_close");
}

void* Dlopen(const char* path, int flags) {
    void* library = ::dlopen(path, flags);
    if (!library)
        IWexaException::Throw("dlopen('%s') failed: %s", path, ::dlerror());
    return library;
}

void* Dlsym(const char* name) {
    return Dlsym(RTLD_DEFAULT, name);
}

void* Dlsym(void* library, const char* name) {
    void* symbol = ::dlsym(library, name);
    if (!symbol)
        IWexaException::Throw("dlsym('%s') failed: %s", name, ::dlerror());
    return symbol;
}

void Dlclose(void* library) {
    if (::dlclose(library) != 0)
        IWexaException::Throw("dlclose() failed: %s", ::dlerror());
}

void Setenv(const char* name, const char* value, bool overwrite) {
    Checked(::setenv(name, value, overwrite), "setenv('%s', '%s') failed", name, value);
}

char** GetEnviron() {
    return NSGetEnviron();
}

char** NSGetEnviron() {
    return Table(environ, "_NSGetEnviron");
}

char** NSGetArgv() {
    return Table(platform::programArguments().data(), "_NSGetArgv");
}

int NSGetArgc() {
    const auto arguments = platform::programArguments();
    Table(arguments.data(), "_NSGetArgc");
    return static_cast<int>(arguments.size());
}

void NSGetExecutablePath(char* buffer, size_t& size) {
    const auto path = platform::executablePath();
    if (path.empty() || path.size() >= size) {
        size = std::max(size, path.size() + 1);
        IWexaException::Throw("_NSGetExecutablePath() failed");
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
}

void Setuid(uid_t user) {
    Checked(::setuid(user), "setuid(%d)", user);
}

void Setgid(gid_t group) {
    Checked(::setgid(group), "setgid(%d) failed", group);
}

void Setgroups(size_t count, const gid_t* groups) {
    Checked(::setgroups(count, groups), "setgroups");
}

pid_t Fork() {
    return Checked(::fork(), "fork");
}

void Execve(const char* path, char* const* arguments, char* const* environment) {
    ::execve(path, arguments, environment);
    PosixError::Throw(errno, "execve('%s') failed", path);
}

void* Mmap(void* address, size_t length, int protection, int flags, int descriptor, off_t offset) {
    void* memory = ::mmap(address, length, protection, flags, descriptor, offset);
    if (memory == MAP_FAILED)
        PosixError::Throw("mmap");
    return memory;
}

void Madvise(void* address, size_t length, int advice) {
    Checked(::madvise(address, length, advice), "madvise(0x%lx, 0x%lx, %d) failed",
            reinterpret_cast<uintptr_t>(address), length, advice);
}

void Munmap(void* address, size_t length) {
    Checked(::munmap(address, length), "munmap(0x%lx, 0x%lx) failed", reinterpret_cast<uintptr_t>(address), length);
}

size_t Sysctl(const char* name, void* buffer, size_t size, const void* newValue, size_t newSize) {
    constexpr char kFailure[] = "sysctlbyname('%s') failed";
    const auto value = platform::kernelSetting(name);
    if (!value)
        PosixError::Throw(errno, kFailure, name);
    if (buffer && value->size() > size)
        PosixError::Throw(ENOMEM, kFailure, name);
    if (newValue && !platform::setKernelSetting(name, {static_cast<const char*>(newValue), newSize}))
        PosixError::Throw(errno, kFailure, name);
    return buffer ? value->copy(static_cast<char*>(buffer), size) : value->size();
}

int Kqueue() {
    return Checked(platform::makeEventQueue(), "kqueue");
}

void Kevent(int queue, const platform::Readiness& change) {
    if (!platform::watchDescriptor(queue, change))
        PosixError::Throw("kqueue");
}

platform::Readiness Kevent(int queue, const timespec* timeout) {
    const auto event = platform::nextEvent(queue, timeout ? std::optional(Duration(TimeSpec(*timeout))) : std::nullopt);
    if (!event)
        PosixError::Throw("kqueue");
    return *event;
}

timeval Gettimeofday() {
    timeval now{};
    Checked(::gettimeofday(&now, nullptr), "gettimeofday");
    return now;
}

timeval TimeVal(double seconds) {
    const auto [whole, rest] = Split(seconds, kMicrosecondsPerSecond);
    return {whole, rest};
}

double TimeVal(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / kMicrosecondsPerSecond;
}

timespec TimeSpec(double seconds) {
    const auto [whole, rest] = Split(seconds, kNanosecondsPerSecond);
    return {whole, rest};
}

double TimeSpec(const timespec& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / kNanosecondsPerSecond;
}

std::chrono::nanoseconds Duration(double seconds) {
    const auto time = TimeSpec(std::clamp(seconds, 0.0, kLongestWait));
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

}  // namespace wexafoundation::Posix

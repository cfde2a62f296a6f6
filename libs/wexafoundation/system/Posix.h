// System calls that throw through PosixError instead of answering a failure. None repeats an interrupted call, and
// every descriptor that they choose is close-on-exec.
#pragma once

#include <dirent.h>
#include <fts.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <string>

#include "platform/EventQueue.h"
#include "wexafoundation/system/SysError.h"

namespace wexafoundation::Posix {

// The room for a path and its terminating zero.
inline constexpr size_t kPathCapacity = 1024;

int Open(const char* path, int flags, mode_t mode);
int Close(int descriptor);
int Dup(int descriptor);
// Answers -1 instead of throwing.
int TryDup(int descriptor);
int Dup2(int descriptor, int newDescriptor);
void Pipe(int& readEnd, int& writeEnd);
void Socketpair(int& first, int& second, int domain, int type, int protocol);
ssize_t Read(int descriptor, void* buffer, size_t count);
ssize_t Write(int descriptor, const void* buffer, size_t count);
off_t Lseek(int descriptor, off_t offset, int whence);
void Ftruncate(int descriptor, off_t length);
void FSync(int descriptor);
void FLock(int descriptor, int operation);
int Fcntl(int descriptor, int command, int argument);
struct stat Fstat(int descriptor);

struct stat Stat(const char* path);
struct stat Lstat(const char* path);
struct statvfs Statfs(const char* path);
// False only for a missing entry; a path that leads through a file throws.
bool Exists(const char* path);
void Link(const char* existing, const char* link);
void Symlink(const char* target, const char* link);
// Writes no terminating zero.
ssize_t Readlink(const char* path, char* buffer, size_t size);
void Unlink(const char* path);
void Rename(const char* oldPath, const char* newPath);
std::string Realpath(const char* path);
// The path as UTF-8; throws when that does not fit kPathCapacity.
std::string Makepath(const IWexaString* path);

void Mkdir(const char* path, mode_t mode);
void Rmdir(const char* path);
void Chdir(const char* path);
void Chroot(const char* path);
char* Getcwd(char* buffer, size_t size);
DIR* Opendir(const char* path);
// The next entry, valid until the next call for that folder; null at the end.
const dirent* Readdir(DIR* folder);
FTS* Fts_open(char* const* paths, int options, int (*compare)(const FTSENT**, const FTSENT**));
// Null at the end. An entry that carries an error throws.
FTSENT* Fts_read(FTS* walk);
FTSENT* Fts_children(FTS* walk, int options);
void Fts_close(FTS* walk);

// The loader has no error numbers, so these throw a plain WexaException.
void* Dlopen(const char* path, int flags);
void* Dlsym(const char* name);
void* Dlsym(void* library, const char* name);
void Dlclose(void* library);

void Setenv(const char* name, const char* value, bool overwrite);
// The process's own tables, each ending in a null entry. What the system does not tell throws a plain WexaException.
char** GetEnviron();
char** NSGetEnviron();
char** NSGetArgv();
int NSGetArgc();
// When the buffer is too small, throws and leaves the needed size in `size`.
void NSGetExecutablePath(char* buffer, size_t& size);

void Setuid(uid_t user);
void Setgid(gid_t group);
void Setgroups(size_t count, const gid_t* groups);
pid_t Fork();
[[noreturn]] void Execve(const char* path, char* const* arguments, char* const* environment);

void* Mmap(void* address, size_t length, int protection, int flags, int descriptor, off_t offset);
void Madvise(void* address, size_t length, int advice);
void Munmap(void* address, size_t length);

// Reads a setting of the kernel and answers the size of its value, then sets the new value if there is one. With a
// null buffer it only measures.
size_t Sysctl(const char* name, void* buffer, size_t size, const void* newValue = nullptr, size_t newSize = 0);

// Makes an event queue, which is closed like any descriptor.
int Kqueue();
// Registers one change of what the queue watches.
void Kevent(int queue, const platform::Readiness& change);
// Waits for one event, without limit when the time-out is null; all its fields are zero when none arrives.
platform::Readiness Kevent(int queue, const timespec* timeout);

timeval Gettimeofday();
// From seconds and back; what is finer than the record's unit is cut off.
timeval TimeVal(double seconds);
double TimeVal(const timeval& time);
timespec TimeSpec(double seconds);
double TimeSpec(const timespec& time);
// As a time to wait, which is never negative.
std::chrono::nanoseconds Duration(double seconds);

}  // namespace wexafoundation::Posix

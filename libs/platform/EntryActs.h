// The acts on one name in an open folder that the walker and the copy of many files share. Each takes the folder's
// descriptor and a name in it, never follows a link at that name, and leaves its reason in errno when it fails.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/FileDescriptor.h"

namespace platform::entry_acts {

// openat(2), close-on-exec, retried when a signal interrupts it.
FileDescriptor openAt(int folder, const char* name, int flags, mode_t mode = 0);

// What the link says.
std::optional<std::string> linkTarget(int folder, const char* name);

// Gives a copy `mode` without the set-id bits, since the copy belongs to whoever makes it, and the times of `facts`.
bool setModeAndTimes(const FileDescriptor& copy, mode_t mode, const struct stat& facts);

// Renames without replacing what stands at `to` (EEXIST). Where the file system lacks the flag for it, the gap
// between a look and the rename is the only one left.
bool renameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to);

}  // namespace platform::entry_acts

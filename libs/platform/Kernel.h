// What the kernel and the loader tell a process beyond POSIX. A failure leaves errno set.
#pragma once

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The untranslated text of an error number, which lives as long as the process; null for an unknown number.
const char* errorDescription(int error);

bool isMainThread();

// The program's arguments, with a null entry behind them. Without data before this library has been initialised.
std::span<char*> programArguments();

// Safe between fork and exec.
void closeDescriptorsFrom(int lowest);

// The process's umask, read without setting it, since another thread may be creating files meanwhile.
std::optional<mode_t> fileCreationMask();

// A setting by its dotted name, such as "kernel.ostype".
std::optional<std::string> kernelSetting(const std::string& name);
bool setKernelSetting(const std::string& name, std::string_view value);

}  // namespace platform

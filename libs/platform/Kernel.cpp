#include "platform/Kernel.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/FileDescriptor.h"
#include "platform/Root.h"

namespace platform {
namespace {

constinit std::span<char*> arguments;

// The loader hands the arguments of main to every initialiser, also in a library that is opened later.
[[gnu::constructor]] void rememberArguments(int count, char** values) {
    arguments = {values, static_cast<size_t>(count)};
}

std::string fileOfSetting(std::string name) {
    std::ranges::replace(name, '.', '/');
    return realPath("/proc/sys/" + name);
}

}  // namespace

const char* errorDescription(int error) {
    return error > 0 ? ::strerrordesc_np(error) : nullptr;
}

bool isMainThread() {
    return ::gettid() == ::getpid();
}

std::span<char*> programArguments() {
    return arguments;
}

void closeDescriptorsFrom(int lowest) {
    ::closefrom(lowest);
}

std::optional<mode_t> fileCreationMask() {
    const auto status = readFile("/proc/self/status");
    constexpr std::string_view kField = "\nUmask:";
    const auto field = status ? status->find(kField) : std::string::npos;
    if (field == std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const auto mask = std::strtoul(status->c_str() + field + kField.size(), &end, 8);
    return end && *end == '\n' && mask <= 0777 ? std::optional(static_cast<mode_t>(mask)) : std::nullopt;
}

std::optional<std::string> kernelSetting(const std::string& name) {
    auto value = readFile(fileOfSetting(name));
    if (value && value->ends_with('\n'))
        value->pop_back();
    return value;
}

bool setKernelSetting(const std::string& name, std::string_view value) {
    const auto file = FileDescriptor::open(fileOfSetting(name), O_WRONLY | O_TRUNC);
    return file && file.writeAll(value);
}

}  // namespace platform

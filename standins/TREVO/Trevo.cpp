// Plays the maker's installed-products library. At each call it hands out the XML of a file below the root, or fails
// with the "products-status" of the machine's description.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/FileDescriptor.h"
#include "platform/MachineDescription.h"
#include "platform/Root.h"

namespace {

constexpr char kListPath[] = "/etc/kivo/installed-products.xml";

constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kListNotReadable = 1;
constexpr std::int32_t kBufferTooSmall = 138;

}  // namespace

// The size counts the closing NUL.
extern "C" __attribute__((visibility("default"))) std::int32_t TrevoGetInstalledProductsList(bool, char* buffer,
                                                                                             unsigned long* size) {
    if (const auto status = std::atoi(platform::MachineDescription().value("products-status").c_str()))
        return status;

    const auto content = platform::readFile(platform::realPath(kListPath));
    if (!content && errno != ENOENT)
        return kListNotReadable;
    const auto list = content.value_or("<ProductsInfo/>");
    const auto needed = list.size() + 1;
    if (*size < needed) {
        *size = needed;
        return kBufferTooSmall;
    }
    std::memcpy(buffer, list.c_str(), needed);
    return kSuccess;
}

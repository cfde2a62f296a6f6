#include "platform/ColonPath.h"

#include <algorithm>
#include <filesystem>

#include "platform/Root.h"

namespace platform {
namespace {

constexpr char kVolumesFolder[] = "/Volumes/";
constexpr char kStartupVolume[] = "System";

}  // namespace

std::string colonPath(const std::string& path) {
    std::string text = std::filesystem::path(machinePath(path)).lexically_normal();
    if (text.ends_with('/'))
        text.pop_back();
    if (text.starts_with(kVolumesFolder))
        text.erase(0, std::string_view(kVolumesFolder).size());
    else if (text.starts_with('/'))
        text.insert(0, kStartupVolume);

    // A colon in a name is shown as a slash.
    std::ranges::transform(text, text.begin(), [](char c) { return c == '/' ? ':' : c == ':' ? '/' : c; });
    return text;
}

}  // namespace platform

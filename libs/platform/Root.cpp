#include "platform/Root.h"

#include <cstdlib>
#include <filesystem>

namespace platform {
namespace {

std::string_view withoutTrailingSlashes(std::string_view path) {
    return path.substr(0, path.find_last_not_of('/') + 1);
}

std::string readRoot() {
    const char* setting = ::secure_getenv("KIVO_ROOT");
    if (!setting || !*setting)
        return "/";
    // A root that does not exist yet stays the root: falling back to "/" would write outside it.
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(setting, error), error);
    const std::string_view folder = withoutTrailingSlashes(error ? setting : canonical.c_str());
    return folder.empty() ? "/" : std::string(folder);
}

}  // namespace

const std::string& root() {
    static const std::string folder = readRoot();
    return folder;
}

bool isRootRelocated() {
    return root() != "/";
}

std::string realPath(std::string_view machinePath) {
    return std::string(withoutTrailingSlashes(root())).append(machinePath);
}

std::string machinePath(std::string_view realPath) {
    if (!isRootRelocated() || !isWithin(realPath, root()))
        return std::string(realPath);
    realPath.remove_prefix(root().size());
    return realPath.empty() ? "/" : std::string(realPath);
}

bool isWithin(std::string_view path, std::string_view folder) {
    if (path.empty() || folder.empty())
        return false;
    folder = withoutTrailingSlashes(folder);
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace platform

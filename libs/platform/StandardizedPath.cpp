/*
 * Rebuilds a path component by component after expanding a leading tilde, and asks the file system
 * only where ".." follows a link.
 */
#include "platform/StandardizedPath.h"

#include <filesystem>

#include "platform/Accounts.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string withHomeExpanded(const std::string& path) {
    if (!path.starts_with('~'))
        return path;
    // "~kim/x" splits into "~kim" and "/x"; without a slash the rest is empty. An unknown login
    // leaves the path as it is.
    const auto first = path.substr(0, path.find('/'));
    const auto rest = path.substr(first.size());
    if (first == "~")
        return currentAccount().home + rest;
    for (const auto& account : accounts()) {
        if (first == '~' + account.login)
            return account.home + rest;
    }
    return path;
}

fs::path realParentOf(const fs::path& path) {
    std::error_code error;
    // A link that cannot be resolved gives an empty target, and the parent is then taken from the
    // text.
    const auto target = fs::is_symlink(path, error) ? fs::canonical(path, error) : path;
    return (target.empty() ? path : target).parent_path();
}

}  // namespace

std::string standardizedPath(const std::string& path) {
    fs::path result;
    for (const auto& component : fs::path(withHomeExpanded(path))) {
        if (component == ".." && result.is_absolute())
            result = realParentOf(result);
        else if (!component.empty() && component != ".")
            result /= component;
    }
    // "./" reduces to nothing and becomes ".", while an empty path stays empty.
    return result.empty() && !path.empty() ? "." : result.native();
}

}  // namespace platform

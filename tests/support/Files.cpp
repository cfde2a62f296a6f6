/*
 * Makes, reads and describes files, turning failed calls into exceptions that name the path.
 * require() reads errno, so nothing that could change it may come between the failing call and the
 * check. factsOfTree builds on treeOf, ownerOf, modeOf and contentOf, so a change to one of them
 * changes what trees are compared by.
 */
#include "support/Files.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/FileDescriptor.h"
#include "platform/System.h"

namespace support {
namespace {

namespace fs = std::filesystem;

void require(bool succeeded, const std::string& path) {
    if (!succeeded)
        throw std::system_error(errno, std::generic_category(), path);
}

struct stat factsOf(const std::string& path) {
    struct stat facts {};
    require(::lstat(path.c_str(), &facts) == 0, path);
    return facts;
}

}  // namespace

std::string makeFolder(const std::string& path, mode_t mode) {
    fs::create_directories(path);
    // Sets the exact mode whatever the umask, also on a folder that already existed. Missing
    // parents made above keep their default mode.
    require(::chmod(path.c_str(), mode) == 0, path);
    return path;
}

std::string writeFile(const std::string& path, std::string_view content, mode_t mode) {
    fs::create_directories(fs::path(path).parent_path());
    const auto file = platform::FileDescriptor::open(path, O_WRONLY | O_CREAT | O_TRUNC);
    // The mode comes after the writing and through the open descriptor, so even a mode without
    // write permission, such as 0444, can be asked for.
    require(file && file.writeAll(content) && ::fchmod(file.get(), mode) == 0, path);
    return path;
}

std::string makeLink(const std::string& path, const std::string& target) {
    fs::create_directories(fs::path(path).parent_path());
    // The target is stored as given and need not exist, but something already at the path makes
    // this throw.
    fs::create_symlink(target, path);
    return path;
}

std::string contentOf(const std::string& path) {
    auto content = platform::readFile(path);
    require(content.has_value(), path);
    return std::move(*content);
}

bool exists(const std::string& path) {
    std::error_code ignored;
    // The link's own status is asked for, so a link whose target is gone still exists.
    return fs::exists(fs::symlink_status(path, ignored));
}

mode_t modeOf(const std::string& path) {
    return factsOf(path).st_mode & ALLPERMS;
}

uid_t ownerOf(const std::string& path) {
    return factsOf(path).st_uid;
}

std::vector<std::string> treeOf(const std::string& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // A link to a folder is not taken for a folder and gets no "/".
        const bool isFolder = fs::is_directory(entry.symlink_status());
        paths.push_back(entry.path().lexically_relative(folder).string() + (isFolder ? "/" : ""));
    }
    // The iterator promises no order, and comparisons of two listings need one.
    std::ranges::sort(paths);
    return paths;
}

std::vector<std::string> factsOfTree(const std::string& folder) {
    std::vector<std::string> facts{std::to_string(ownerOf(folder)) + " " + std::to_string(modeOf(folder))};
    for (const auto& entry : treeOf(folder)) {
        const auto path = std::string(folder).append("/").append(entry);
        auto line = entry;
        // Modes are printed in decimal: a file "a" of user 0 with mode 0644 that holds "hi" gives
        // "a 0 420 hi".
        line.append(" ").append(std::to_string(ownerOf(path))).append(" ").append(std::to_string(modeOf(path)));
        facts.push_back(line.append(" ").append(entry.ends_with('/') ? "" : contentOf(path)));
    }
    return facts;
}

std::string builtFile(const std::string& relativePath) {
    // Goes up two levels from the executable: "/build/tests/run" leads to "/build".
    return fs::path(platform::executablePath()).parent_path().parent_path() / relativePath;
}

}  // namespace support

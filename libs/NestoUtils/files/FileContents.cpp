#include "NestoUtils/files/FileContents.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "NestoUtils/files/FileFacts.h"
#include "NestoUtils/files/Paths.h"
#include "platform/FileDescriptor.h"
#include "platform/Unicode.h"

namespace NestoUtils::FileUtils {
namespace {

constexpr size_t kLargestLoad = INT32_MAX;

// In the order of a walk that lists each folder's entries, sorted, right after the folder itself. The entries still to
// come wait on a list rather than on the stack, so that the depth of the tree costs none.
void appendEntries(const std::string& top, bool recursive, std::vector<std::string>& paths) {
    std::vector<std::string> coming;
    const auto comeIn = [&](const std::string& folder) {
        const auto names = GetNamesAtPath(folder).value_or(std::vector<std::string>());
        const auto first = coming.size();
        for (const auto& name : names) {
            auto path = folder;
            AppendPath(path, name);
            coming.push_back(std::move(path));
        }
        std::reverse(coming.begin() + static_cast<std::ptrdiff_t>(first), coming.end());
    };
    comeIn(top);
    while (!coming.empty()) {
        auto path = std::move(coming.back());
        coming.pop_back();
        paths.push_back(path);
        if (recursive && !IsSymbolicLink(path))
            comeIn(path);
    }
}

std::optional<std::vector<char>> readBytes(const std::string& path, size_t maxBytes) {
    const auto file = platform::FileDescriptor::open(path, O_RDONLY);
    struct stat facts {};
    if (!file || ::fstat(file.get(), &facts) != 0 || S_ISDIR(facts.st_mode))
        return std::nullopt;
    const auto size = std::min(static_cast<size_t>(facts.st_size), maxBytes);
    if (size > kLargestLoad)
        return std::nullopt;

    std::vector<char> bytes(size);
    for (size_t done = 0; done < size;) {
        const auto count = file.read(&bytes[done], size - done);
        if (count <= 0)
            return std::nullopt;
        done += static_cast<size_t>(count);
    }
    return bytes;
}

}  // namespace

std::optional<std::vector<std::string>> GetNamesAtPath(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; entry != end; entry.increment(error))
        names.push_back(entry->path().filename());
    std::ranges::sort(names);
    return error ? std::nullopt : std::optional(std::move(names));
}

std::vector<std::string> GetFilePathsAtPath(const std::string& folder, bool recursive) {
    std::vector<std::string> paths;
    appendEntries(folder, recursive, paths);
    if (!recursive)
        std::erase_if(paths, IsDirectory);
    return paths;
}

std::vector<std::string> GetFilePathsWithExtensionAtPath(const std::string& folder, const std::string& extension,
                                                         bool recursive) {
    const auto suffix = extension.starts_with('.') ? extension : '.' + extension;
    auto bareSuffix = folder;
    AppendPath(bareSuffix, suffix);

    auto paths = GetFilePathsAtPath(folder, recursive);
    std::erase_if(paths,
                  [&](const std::string& path) { return path.size() <= bareSuffix.size() || !path.ends_with(suffix); });
    return paths;
}

std::vector<std::string> GetDirectoryPathsAtPath(const std::string& folder) {
    std::vector<std::string> paths;
    appendEntries(folder, false, paths);
    std::erase_if(paths, [](const std::string& path) { return !IsDirectory(path); });
    return paths;
}

bool LoadContentOfFileAtPath(const std::string& path, std::string& out) {
    const auto bytes = readBytes(path, SIZE_MAX);
    auto text = bytes ? platform::decodeText({bytes->data(), bytes->size()}) : std::nullopt;
    if (text)
        out = std::move(*text);
    return text.has_value();
}

bool LoadContentOfFileAtPath(const std::string& path, size_t maxBytes, std::vector<char>& out) {
    auto bytes = readBytes(path, maxBytes);
    out = bytes ? std::move(*bytes) : std::vector<char>();
    return bytes.has_value();
}

bool LoadContentOfFileAtPath(const std::string& path, std::vector<char>& out) {
    return LoadContentOfFileAtPath(path, SIZE_MAX, out);
}

}  // namespace NestoUtils::FileUtils

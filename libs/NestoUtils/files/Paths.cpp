#include "NestoUtils/files/Paths.h"

#include <libgen.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include <Poco/Ascii.h>

#include "NestoUtils/files/FileFacts.h"
#include "NestoUtils/files/TokenResolver.h"
#include "platform/StandardizedPath.h"

namespace NestoUtils::FileUtils {
namespace {

constexpr auto npos = std::string_view::npos;

std::string_view withoutLeading(std::string_view text, std::string_view characters) {
    return text.substr(std::min(text.find_first_not_of(characters), text.size()));
}

}  // namespace

bool AppendPath(std::string& base, std::string_view part) {
    if (base.empty() || part.empty())
        return false;
    base += (base.ends_with('/') ? "" : "/") + std::string(withoutLeading(part, "/"));
    return true;
}

bool RemoveSeparatorAtEnd(std::string& path) {
    if (path.empty())
        return false;
    path.erase(path.find_last_not_of('/') + 1);
    return true;
}

std::string ConvertPathToOSPath(std::string path) {
    std::ranges::replace(path, '\\', '/');
    return platform::standardizedPath(path);
}

bool getAbsoluteFilePath(const std::string& path, std::string& out) {
    std::error_code error;
    const auto resolved = std::filesystem::canonical(path, error);
    out = error ? path : resolved.native();
    return !error;
}

bool GetParentDirectory(std::string& path) {
    if (path.empty())
        return false;
    auto scratch = path;
    path = ::dirname(scratch.data());
    return true;
}

std::string GetExistentParentDirectory(std::string path) {
    for (std::string child; path != child && !PathExists(path); GetParentDirectory(path))
        child = path;
    return path;
}

std::optional<std::string> GetFileNameFromPath(std::string_view path) {
    const auto separator = path.rfind('/');
    return separator == npos ? std::nullopt : std::optional<std::string>(path.substr(separator + 1));
}

std::string RenameExtension(std::string_view path, std::string_view extension) {
    const auto last = path.find_last_of("./");
    return std::string(last != npos && path[last] == '.' ? path.substr(0, last) : path).append(extension);
}

std::string GetRelativePath(std::string_view base, std::string_view path) {
    if (path.size() <= base.size())
        return {};
    constexpr std::string_view kSeparators = "/\\";
    while (true) {
        base = withoutLeading(base, kSeparators);
        path = withoutLeading(path, kSeparators);
        if (base.empty())
            return std::string(path);
        if (path.empty() || Poco::Ascii::toLower(base.front()) != Poco::Ascii::toLower(path.front()))
            return {};
        base.remove_prefix(1);
        path.remove_prefix(1);
    }
}

std::optional<std::string> ResolveToken(const std::string& path) {
    auto resolved = TokenResolver('[', ']').ResolveToken(path);
    return resolved.empty() ? std::nullopt : std::optional(std::move(resolved));
}

std::string GetUniquifiedFileInDirectory(const std::string& folder, const std::string& name) {
    const auto stem = name.substr(0, name.rfind('.'));
    const auto extension = name.substr(stem.size());
    auto candidate = folder;
    AppendPath(candidate, name);
    for (int number = 1; number < INT_MAX && (PathExists(candidate) || IsSymbolicLink(candidate)); ++number) {
        candidate = folder;
        AppendPath(candidate,
                   std::string(stem).append(1, '(').append(std::to_string(number)).append(1, ')').append(extension));
    }
    return candidate;
}

}  // namespace NestoUtils::FileUtils

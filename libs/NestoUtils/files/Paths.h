// Composing and taking apart paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace NestoUtils::FileUtils {

// Joins with one "/". False, and no change, when either text is empty.
bool AppendPath(std::string& base, std::string_view part);

// Removes every trailing "/", so "/" becomes empty. False for an empty path.
bool RemoveSeparatorAtEnd(std::string& path);

// The path with "/" for every "\", standardised.
std::string ConvertPathToOSPath(std::string path);

// `out` becomes the path with all links resolved or, when that fails, the path as it is.
bool getAbsoluteFilePath(const std::string& path, std::string& out);

// In place, as dirname(3). False for an empty path.
bool GetParentDirectory(std::string& path);

// The path itself when it exists, else its nearest ancestor that does.
std::string GetExistentParentDirectory(std::string path);

// The text after the last "/"; nothing for a path without one.
std::optional<std::string> GetFileNameFromPath(std::string_view path);

// Replaces or adds the extension of the last component. `extension` carries its own ".".
std::string RenameExtension(std::string_view path, std::string_view extension);

// What follows `base` in `path`, or nothing. The texts are compared without regard to letter case and separators,
// so `base` need not end where a component does.
std::string GetRelativePath(std::string_view base, std::string_view path);

// Expands the folder tokens between "[" and "]" (see TokenResolver). Nothing when no text results.
std::optional<std::string> ResolveToken(const std::string& path);

// The first path in the folder that is free, out of "name.txt", "name(1).txt", "name(2).txt" and so on.
std::string GetUniquifiedFileInDirectory(const std::string& folder, const std::string& name);

}  // namespace NestoUtils::FileUtils

// Listing folders and loading files.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace NestoUtils::FileUtils {

// The sorted names in a folder; nothing when it cannot be listed.
std::optional<std::vector<std::string>> GetNamesAtPath(const std::string& folder);

// The next three give full paths, and none for a folder that cannot be listed. They never descend into a link.

// What is no folder or, with `recursive`, everything at every depth, each folder before what is in it.
std::vector<std::string> GetFilePathsAtPath(const std::string& folder, bool recursive);

// Those of them that end in the extension, which may be given without its ".". Letter case matters.
std::vector<std::string> GetFilePathsWithExtensionAtPath(const std::string& folder, const std::string& extension,
                                                         bool recursive);

// The folders directly inside.
std::vector<std::string> GetDirectoryPathsAtPath(const std::string& folder);

// Loads a text as UTF-8. The file must be valid UTF-8 or begin with a byte-order mark.
bool LoadContentOfFileAtPath(const std::string& path, std::string& out);

// Load bytes. They answer false and leave `out` empty when reading fails or would take 2 GiB or more.
bool LoadContentOfFileAtPath(const std::string& path, size_t maxBytes, std::vector<char>& out);
bool LoadContentOfFileAtPath(const std::string& path, std::vector<char>& out);

}  // namespace NestoUtils::FileUtils

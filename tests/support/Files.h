// Making and examining files in a test. Whatever cannot be made throws, which fails the test.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace support {

// Each of these three makes the missing parent folders and returns the path that it was given.
std::string makeFolder(const std::string& path, mode_t mode = 0755);
std::string writeFile(const std::string& path, std::string_view content = "", mode_t mode = 0644);
std::string makeLink(const std::string& path, const std::string& target);

std::string contentOf(const std::string& path);

// These look at the path itself, never through a link.
bool exists(const std::string& path);
mode_t modeOf(const std::string& path);
uid_t ownerOf(const std::string& path);

// The sorted relative paths of all that is below a folder; those of folders end in "/".
std::vector<std::string> treeOf(const std::string& folder);

// The owner and mode of a folder, then each of its relative paths as treeOf gives them with the owner, mode and bytes
// of its item: what a test compares of a tree that must stay as it was.
std::vector<std::string> factsOfTree(const std::string& folder);

// A path in the build folder of the running test, such as "bundle/lib/libKivoCoreLib.so".
std::string builtFile(const std::string& relativePath);

}  // namespace support

// The root of the machine as the library sees it. Two kinds of path follow from it: a machine path is written as
// on the library's home system ("/Library/Fonts"), a real path is what this process opens ("<root>/Library/Fonts").
#pragma once

#include <string>
#include <string_view>

namespace platform {

// KIVO_ROOT made canonical, or "/" when it is not set. Read once per process.
const std::string& root();

// Whether the root is another folder than "/".
bool isRootRelocated();

// The real path of an absolute machine path. An empty path gives what stands in front of every real path.
std::string realPath(std::string_view machinePath);

// The machine path of a real path. A path outside the root comes back unchanged.
std::string machinePath(std::string_view realPath);

// Whether `path` is `folder` or lies below it, judged by whole components of the two texts.
bool isWithin(std::string_view path, std::string_view folder);

}  // namespace platform

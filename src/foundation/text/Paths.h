// Paths as text. Nothing here looks at the disk.
#pragma once

#include <optional>
#include <string>

namespace CORVANE_KIVO::CUtility {

// Whether a name from outside may become one component of a path: it holds no "/" and no control character, does
// not end in a blank and, trimmed, is not empty, "." or "..".
bool isPlainName(const std::string& name);

// Whether one of the path's components, trimmed, is "..".
bool hasDotDotComponent(const std::string& path);

// The one form in which the file operations reach an absolute path's item: no empty or "." component and no trailing
// "/". Nothing for a relative path or one with a ".." component, which no rule can judge by its text.
std::optional<std::string> oneFormOf(const std::string& path);

// Moves a path that lies in the process user's home folder to another home; an empty one means the root.
void replaceUserHomeFolder(std::string& path, const std::string& otherHome);

}  // namespace CORVANE_KIVO::CUtility

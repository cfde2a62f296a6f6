#pragma once

#include <string>

namespace platform {

// Puts the home folder for a leading "~" or "~login", and drops empty components, "." and a trailing "/". In an
// absolute path ".." is resolved too, through a link to the parent of its target. The path need not exist.
std::string standardizedPath(const std::string& path);

}  // namespace platform

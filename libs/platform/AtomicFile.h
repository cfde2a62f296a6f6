#pragma once

#include <string>
#include <string_view>

namespace platform {

// Writes a file beside the path and renames it into place, so that a failure or a crash leaves the earlier content
// whole. A file that is replaced hands on its permission bits and, where the process may, its owner; a link is
// replaced, not followed.
bool writeFileAtomically(const std::string& path, std::string_view content);

}  // namespace platform

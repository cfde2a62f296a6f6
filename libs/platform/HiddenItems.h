#pragma once

#include <string>

namespace platform {

// Hides an existing item from the desktop's file viewer, or shows it again. There is no flag for that here: viewers
// skip the names that a folder lists in its ".hidden", so this needs the right to write in the item's folder.
bool setHidden(const std::string& path, bool hidden);

}  // namespace platform

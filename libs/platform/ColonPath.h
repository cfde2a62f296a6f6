#pragma once

#include <string>

namespace platform {

// A real path in the old style that some hosts still read: the volume's name and the folders' names, joined by ":".
// It follows from the text alone, so it is the same whether or not the item exists.
std::string colonPath(const std::string& path);

}  // namespace platform

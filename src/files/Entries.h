// Looking at the disk with this process's own rights. Failures are POCO's file exceptions.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace CORVANE_KIVO {

// The full paths of all entries of a folder, in the system's order.
std::vector<std::string> entriesOf(const std::string& folder);

// The facts of the item itself, even of a link whose path ends in "/".
struct stat factsOf(const std::string& path);

}  // namespace CORVANE_KIVO

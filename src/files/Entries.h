// Looking at the disk with this process's own rights. Each path is reached by the walk of the platform layer, so
// that a link in any component but the last fails. Failures are POCO's file exceptions.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

namespace CORVANE_KIVO {

// The full paths of all entries of a folder, in the system's order. A link to a folder is not listed.
std::vector<std::string> entriesOf(const std::string& folder);

// The facts of the item itself, even of a link whose path ends in "/".
struct stat factsOf(const std::string& path);

// As lstat, without an exception: empty, with errno set, when the item cannot be reached or examined. A path that
// ends in "/" takes a link at its end to what it leads to, as the system does.
std::optional<struct stat> examine(const std::string& path);

// Whether the item at `path`, below `home`, or a folder on the way to it from there is a link or is not a folder: what
// the home's owner may have planted so that root's work there would reach beyond it. A missing item is none.
bool isPlantedBelow(const std::string& home, const std::string& path);

// Makes the folder and its missing parents.
void makeFoldersOrThrow(const std::string& path);

}  // namespace CORVANE_KIVO

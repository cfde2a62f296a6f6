// The helper's file work. It reaches only what lies below the root: from the root one component at a time, never
// through a link, and it acts in the folder that it reached, so that a folder swapped for a link after the look
// leads nowhere. What fails or is refused throws a std::exception that says why.
#pragma once

#include <string>
#include <vector>

#include "platform/FolderCopy.h"

namespace helper {

// These never follow a final link.
bool exists(const std::string& path);
bool isFile(const std::string& path);
bool isFolder(const std::string& path);
bool isLink(const std::string& path);
bool isEmptyFolder(const std::string& path);

// These two trim their paths, as the library does before it tries by itself. A copy replaces its destination, and
// deleting what is not there succeeds.
void copyItem(const std::string& source, const std::string& destination);
void deleteItem(const std::string& path);

// Copies the named files and links of one folder into another, each with its mode; with `makesFolder` the destination,
// which must not exist, is made first with mode 0755, and so are the folders missing on its way. Each folder is reached
// once and each name must be one plain component. Nothing is replaced, and a copy that fails takes away all that it
// placed, the folders that it made with it.
void copyFiles(const std::string& sourceFolder, const std::string& destinationFolder,
               const std::vector<platform::FileToCopy>& files, bool makesFolder);

void renameItem(const std::string& source, const std::string& destination);
void createFolders(const std::string& path);

// These refuse a symbolic link and a file with a second hard link.
void addExecPermission(const std::string& path);
void grantFullAccess(const std::string& path);
void takeOwnership(const std::string& path);

}  // namespace helper

// Requests to the desktop's file viewer. Whether the user gets to see anything is not reported.
#pragma once

#include <string>

namespace platform {

// Shows the folder that holds the item, with the item selected.
void showInFileViewer(const std::string& path);

// Shows what is in the folder.
void openInFileViewer(const std::string& folder);

}  // namespace platform

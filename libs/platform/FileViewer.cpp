#include "platform/FileViewer.h"

#include <filesystem>

#include "platform/ChildProcess.h"
#include "platform/Root.h"

namespace platform {

void showInFileViewer(const std::string& path) {
    // An absolute path cannot be taken for an option.
    std::error_code ignored;
    runProcess(realPath("/usr/bin/open"), {"-R", std::filesystem::absolute(path, ignored)});
}

}  // namespace platform

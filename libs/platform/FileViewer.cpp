#include "platform/FileViewer.h"

#include <filesystem>

#include "platform/ChildProcess.h"
#include "platform/Root.h"

namespace platform {
namespace {

void runViewer(std::vector<std::string> arguments, const std::string& path) {
    // An absolute path cannot be taken for an option.
    std::error_code ignored;
    arguments.push_back(std::filesystem::absolute(path, ignored));
    runProcess(realPath("/usr/bin/open"), arguments);
}

}  // namespace

void showInFileViewer(const std::string& path) {
    runViewer({"-R"}, path);
}

void openInFileViewer(const std::string& folder) {
    runViewer({}, folder);
}

}  // namespace platform

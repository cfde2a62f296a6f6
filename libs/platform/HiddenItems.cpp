#include "platform/HiddenItems.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"

namespace platform {
namespace {

std::optional<std::string> readList(const std::string& path) {
    const auto file = FileDescriptor::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!file && errno == ENOENT)
        return "";
    return file ? file.readToEnd() : std::nullopt;
}

std::string withoutLine(const std::string& text, const std::string& unwanted) {
    std::string rest;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line != unwanted)
            rest += line + '\n';
    }
    return rest;
}

}  // namespace

bool setHidden(const std::string& path, bool hidden) {
    std::error_code error;
    const auto item = std::filesystem::canonical(path, error);
    const std::string name = item.filename();
    if (name.empty() || name.find('\n') != std::string::npos)
        return false;

    const std::string listPath = item.parent_path() / ".hidden";
    const auto before = readList(listPath);
    if (!before)
        return false;
    const auto after = withoutLine(*before, name) + (hidden ? name + '\n' : "");
    if (after == *before)
        return true;
    return after.empty() ? ::unlink(listPath.c_str()) == 0 : writeFileAtomically(listPath, after);
}

}  // namespace platform

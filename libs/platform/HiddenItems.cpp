/*
 * Edits the ".hidden" list beside an item: the name is taken out of the text and, for hiding,
 * added again at the end, and the file is touched only when the text has changed.
 */
#include "platform/HiddenItems.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "platform/PathWalk.h"

namespace platform {
namespace {

std::optional<std::string> readList(const Place& list) {
    auto content = readFile(list);
    if (!content && errno == ENOENT)
        return "";
    return content;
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
    // Needs an existing item and follows links, so a link's target is what gets listed. On
    // failure, and for "/", the name is empty.
    const auto item = std::filesystem::canonical(path, error);
    const std::string name = item.filename();
    if (name.empty() || name.find('\n') != std::string::npos)
        return false;

    const auto list = Place::reach(item.parent_path() / ".hidden");
    const auto before = list ? readList(*list) : std::nullopt;
    if (!before)
        return false;
    const auto after = withoutLine(*before, name) + (hidden ? name + '\n' : "");
    if (after == *before)
        return true;
    // A list that was missing and stays empty has already returned above, so there is a file to
    // remove here.
    if (after.empty())
        return ::unlinkat(list->folder(), list->name().c_str(), 0) == 0;
    return static_cast<bool>(replaceFile(*list, after));
}

}  // namespace platform

#include "foundation/text/Paths.h"

#include <algorithm>
#include <string_view>

#include <Poco/Ascii.h>
#include <Poco/String.h>

#include "foundation/LibraryContext.h"
#include "platform/Root.h"

namespace CORVANE_KIVO::CUtility {

bool isPlainName(const std::string& name) {
    const auto isForbidden = [](char character) {
        return character == '/' || Poco::Ascii::hasProperties(character, Poco::Ascii::ACP_CONTROL);
    };
    // The file operations trim their paths, so a name that ends in a blank would stand for its namesake without.
    const auto trimmed = Poco::trim(name);
    return !trimmed.empty() && trimmed != "." && trimmed != ".." && !name.ends_with(' ') &&
           std::ranges::none_of(name, isForbidden);
}

// Blanks around a component do not count, since the file operations trim their paths. A removal asks for each file.
bool hasDotDotComponent(const std::string& path) {
    constexpr std::string_view kBlanks = " \t\n\v\f\r";
    for (std::string_view rest = path; !rest.empty();) {
        const auto end = std::min(rest.find('/'), rest.size());
        auto component = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        component.remove_prefix(std::min(component.find_first_not_of(kBlanks), component.size()));
        component.remove_suffix(component.size() - std::min(component.find_last_not_of(kBlanks) + 1, component.size()));
        if (component == "..")
            return true;
    }
    return false;
}

std::optional<std::string> oneFormOf(const std::string& path) {
    if (!path.starts_with('/') || (path.find("..") != std::string::npos && hasDotDotComponent(path)))
        return std::nullopt;
    // Most paths have that form already.
    const bool isPlain = path.find("//") == std::string::npos && path.find("/./") == std::string::npos &&
                         !path.ends_with("/.") && (path.size() == 1 || !path.ends_with('/'));
    if (isPlain)
        return path;
    std::string form;
    form.reserve(path.size());
    for (std::string_view rest = path; !rest.empty();) {
        const auto end = std::min(rest.find('/'), rest.size());
        if (const auto component = rest.substr(0, end); !component.empty() && component != ".")
            form.append(1, '/').append(component);
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return form.empty() ? "/" : form;
}

void replaceUserHomeFolder(std::string& path, const std::string& otherHome) {
    const auto home = context().gethomeFolder();
    if (!home.empty() && platform::isWithin(path, home))
        path.replace(0, home.size(), otherHome.empty() ? platform::realPath("") : otherHome);
}

}  // namespace CORVANE_KIVO::CUtility

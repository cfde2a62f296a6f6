#include "foundation/text/Paths.h"

#include <algorithm>

#include <Poco/Ascii.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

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

bool hasDotDotComponent(const std::string& path) {
    return Poco::StringTokenizer(path, "/", Poco::StringTokenizer::TOK_TRIM).has("..");
}

void replaceUserHomeFolder(std::string& path, const std::string& otherHome) {
    const auto home = context().gethomeFolder();
    if (!home.empty() && platform::isWithin(path, home))
        path.replace(0, home.size(), otherHome.empty() ? platform::realPath("") : otherHome);
}

}  // namespace CORVANE_KIVO::CUtility

#include "files/Entries.h"

#include <Poco/File.h>

namespace CORVANE_KIVO {

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> entries;
    Poco::File(folder).list(entries);
    const auto prefix = folder.ends_with('/') ? folder : folder + '/';
    for (auto& entry : entries)
        entry.insert(0, prefix);
    return entries;
}

struct stat factsOf(const std::string& path) {
    const auto lastNonSlash = path.find_last_not_of('/');
    const auto item = lastNonSlash == std::string::npos ? path : path.substr(0, lastNonSlash + 1);
    struct stat facts {};
    if (::lstat(item.c_str(), &facts) != 0)
        Poco::File::handleLastError(path);
    return facts;
}

}  // namespace CORVANE_KIVO

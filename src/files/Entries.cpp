#include "files/Entries.h"

#include <cerrno>

#include <Poco/File.h>

#include "platform/FileSystem.h"
#include "platform/PathWalk.h"

namespace CORVANE_KIVO {

std::vector<std::string> entriesOf(const std::string& folder) {
    const auto place = platform::Place::reach(folder);
    auto entries = place ? platform::namesIn(*place) : std::nullopt;
    if (!entries)
        Poco::File::handleLastError(folder);
    const auto prefix = folder.ends_with('/') ? folder : folder + '/';
    for (auto& entry : *entries)
        entry.insert(0, prefix);
    return std::move(*entries);
}

struct stat factsOf(const std::string& path) {
    const auto place = platform::Place::reach(path);
    const auto facts = place ? platform::factsOf(*place) : std::nullopt;
    if (!facts)
        Poco::File::handleLastError(path);
    return *facts;
}

std::optional<struct stat> examine(const std::string& path) {
    const auto place = platform::Place::reach(path);
    if (!place || !path.ends_with('/'))
        return place ? platform::factsOf(*place) : std::nullopt;
    struct stat facts {};
    if (::fstatat(place->folder(), (place->name() + '/').c_str(), &facts, 0) != 0)
        return std::nullopt;
    return facts;
}

bool isPlantedBelow(const std::string& home, const std::string& path) {
    const auto place = platform::Place::reach(home, path);
    if (!place)
        return errno == ELOOP || errno == ENOTDIR;
    const auto facts = platform::factsOf(*place);
    return facts && S_ISLNK(facts->st_mode);
}

void makeFoldersOrThrow(const std::string& path) {
    if (const auto result = platform::makeFolders(path); !result) {
        errno = result.code;
        Poco::File::handleLastError(path);
    }
}

}  // namespace CORVANE_KIVO

#include "extensions/PlantedLinks.h"

#include <algorithm>

#include "database/KivoDBWrapper.h"
#include "files/Entries.h"
#include "foundation/Log.h"
#include "foundation/User.h"
#include "hostconfig/TrustFileEditor.h"
#include "platform/Root.h"

namespace CORVANE_KIVO {
namespace {

// The files, the host files, and whether any file is on a trust list.
std::pair<std::vector<std::string>, bool> recordedPaths(int extId) {
    std::vector<CDestFileInfo> files;
    if (const auto status = database().getInstalledFiles(extId, files); status < 0)
        logError("homesWithPlantedLinks: the files of extId %d cannot be read, status = %d", extId, status);
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const auto& file : files)
        paths.push_back(file.m_destination);
    if (const auto entries = database().getHostEntries(extId); !entries.failed()) {
        for (const auto& entry : entries.value)
            paths.push_back(entry.first);
    }
    return {std::move(paths), std::ranges::any_of(files, &CDestFileInfo::m_addToTrustFile)};
}

}  // namespace

std::vector<std::string> homesWithPlantedLinks(int extId) {
    const auto [paths, isTrusted] = recordedPaths(extId);
    std::vector<std::string> homes;
    for (const auto& account : utils::CFileUtils::fetchAllMachineUsersInfo().value) {
        const auto& home = account.m_homeFolder;
        auto own = paths;
        std::erase_if(own, [&](const std::string& path) { return !platform::isWithin(path, home); });
        if (const auto trustList = CTrustFileEditor::userTrustFile(home); isTrusted && !trustList.failed())
            own.push_back(trustList.value);
        const auto planted = std::ranges::find_if(own, [&](const auto& path) { return isPlantedBelow(home, path); });
        if (planted == own.end())
            continue;
        logError("the files of %s are left alone: %s is a link or lies below one", account.m_userName.c_str(),
                 planted->c_str());
        homes.push_back(home);
    }
    return homes;
}

}  // namespace CORVANE_KIVO

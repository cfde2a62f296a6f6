#include "NestoUtils/files/KnownFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "NestoUtils/files/FileChanges.h"
#include "NestoUtils/files/FileFacts.h"
#include "NestoUtils/files/Paths.h"
#include "NestoUtils/files/SwitchToLoginUser.h"
#include "platform/Bundle.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/System.h"

namespace NestoUtils::FileUtils {
namespace {

using platform::MachineFolder;
using platform::UserFolder;

constexpr mode_t kUserFolderMode = 0755;

template <typename StandardFolder>
struct Place {
    PathType type;
    StandardFolder base;
    const char* suffix = "";
    bool needsBase = false;  // there is no answer when the standard folder cannot be made
};

constexpr Place<MachineFolder> kMachinePlaces[] = {
    {PathType::Applications, MachineFolder::Applications, "", true},
    {PathType::ApplicationSupport, MachineFolder::ApplicationSupport, "", true},
    {PathType::CommonFiles, MachineFolder::ApplicationSupport, "", true},
    {PathType::Shared, MachineFolder::Users, "/Shared"},
    {PathType::Utilities, MachineFolder::Applications, "/Utilities"},
    {PathType::LaunchAgents, MachineFolder::ApplicationSupport, "/../LaunchAgents/"},
    {PathType::Corvane, MachineFolder::ApplicationSupport, "/Corvane"},
    {PathType::CorvaneCommonFiles, MachineFolder::ApplicationSupport, "/Corvane"},
    {PathType::CorvaneData, MachineFolder::ApplicationSupport, "/Corvane"},
    {PathType::SharedCorvane, MachineFolder::Users, "/Shared/Corvane"},
    {PathType::Nesto, MachineFolder::ApplicationSupport, "/Corvane/NESTO"},
    {PathType::SharedNesto, MachineFolder::Users, "/Shared/Corvane/NESTO"},
    {PathType::Brevik, MachineFolder::Applications, "/Utilities/Corvane Brevik/"},
    {PathType::Quorvi, MachineFolder::ApplicationSupport, "/Corvane/NESTO/Quorvi"},
    {PathType::BrevikRefs, MachineFolder::ApplicationSupport, "/Corvane/CorvaneBrevik/BrevikRefs"},
    {PathType::PellumRefs, MachineFolder::ApplicationSupport, "/Corvane/PellumRefs"},
    {PathType::CommonPellumRefs, MachineFolder::ApplicationSupport, "/Corvane/PellumRefs"},
    {PathType::Pellum, MachineFolder::ApplicationSupport, "/Corvane/Corvane Pellum"},
    {PathType::CommonPellum, MachineFolder::ApplicationSupport, "/Corvane/Corvane Pellum"},
    {PathType::Ostrel, MachineFolder::Applications, "/Utilities/Corvane Ostrel/"},
    {PathType::CommonOstrel, MachineFolder::Applications, "/Utilities/Corvane Ostrel/"},
    {PathType::Preferences, MachineFolder::Library, "/Preferences", true},
    {PathType::Library, MachineFolder::Library, "", true},
};

constexpr Place<UserFolder> kUserPlaces[] = {
    {PathType::UserDocuments, UserFolder::Documents},
    {PathType::UserApplicationSupport, UserFolder::ApplicationSupport},
    {PathType::UserCorvane, UserFolder::ApplicationSupport, "/Corvane"},
    {PathType::UserNesto, UserFolder::ApplicationSupport, "/Corvane/NESTO"},
    {PathType::UserQuorvi, UserFolder::ApplicationSupport, "/Corvane/NESTO/Quorvi"},
    {PathType::UserPreferences, UserFolder::Library, "/Preferences"},
    {PathType::UserLibrary, UserFolder::Library},
    {PathType::UserDesktop, UserFolder::Desktop},
    {PathType::UserDownloads, UserFolder::Downloads},
};

template <typename StandardFolder, size_t Count>
std::optional<std::string> lookUp(const Place<StandardFolder> (&places)[Count], PathType type) {
    const auto* place = std::ranges::find(places, type, &Place<StandardFolder>::type);
    if (place == std::end(places))
        return std::nullopt;
    const auto base = platform::standardFolder(place->base);
    if (std::error_code error; !std::filesystem::create_directories(base, error) && error && place->needsBase)
        return std::nullopt;
    return base + place->suffix;
}

std::string programPath() {
    auto bundle = platform::mainBundle();
    auto executable = platform::executablePath();
    auto folder = executable;
    GetParentDirectory(folder);
    return folder == bundle ? executable : bundle;
}

std::optional<std::string> userLogsFolder() {
    auto folder = platform::standardFolder(UserFolder::Home);
    for (const char* name : {"/Library", "/Logs"}) {
        folder += name;
        if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            return std::nullopt;
    }
    return folder;
}

std::optional<std::string> loginUserFolder(PathType type) {
    const SwitchToLoginUser loginUser;
    if (type == PathType::UserHome || type == PathType::ConsoleUserHome)
        return platform::standardFolder(UserFolder::Home);
    return type == PathType::UserLogs ? userLogsFolder() : lookUp(kUserPlaces, type);
}

bool giveToConsoleUser(const std::string& folder) {
    const auto user = platform::consoleUser();
    return platform::setModeWithoutFollowing(folder, kUserFolderMode) &&
           (!user || ::lchown(folder.c_str(), user->uid, user->gid) == 0);
}

}  // namespace

std::optional<std::string> GetDirectoryPath(PathType type) {
    if (type == PathType::Temp)
        return platform::sharedTemporaryFolder();
    if (type == PathType::Program || type == PathType::ProgramFolder) {
        auto path = programPath();
        if (type == PathType::ProgramFolder)
            GetParentDirectory(path);
        return path;
    }
    auto folder = lookUp(kMachinePlaces, type);
    return folder ? folder : loginUserFolder(type);
}

std::optional<std::string> CreateDirectoryAtPath(PathType type, bool setPermissions) {
    auto folder = GetDirectoryPath(type);
    if (!folder || IsDirectory(*folder))
        return folder;
    const bool isForConsoleUser = type == PathType::UserCorvane || type == PathType::UserNesto;
    if (!CreateDirectoryAtPathEx(*folder, nullptr, setPermissions && !isForConsoleUser))
        return std::nullopt;
    if (setPermissions && isForConsoleUser && !giveToConsoleUser(*folder))
        return std::nullopt;
    return folder;
}

}  // namespace NestoUtils::FileUtils

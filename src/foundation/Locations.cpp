#include "foundation/Locations.h"

#include <dlfcn.h>

#include <filesystem>

#include "foundation/LibraryContext.h"
#include "foundation/ShaHashCalculator.h"
#include "platform/Folders.h"
#include "platform/PathWalk.h"

namespace CORVANE_KIVO {

std::string noteBesideOwnDatabase(const std::string& prefix, const std::string& extensionName) {
    const auto& folder = context().m_isRunningAsRoot ? context().m_systemDBFolderPath : context().m_userDBFolderPath;
    const auto digest = utils::CSha256HashCalculator().computeSha(extensionName);
    return folder.empty() || digest.first.status < 0 ? std::string() : folder + '/' + prefix + digest.second;
}

std::optional<std::string> readNoteBesideOwnDatabase(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    platform::removeDraftsOfEndedProcesses(path.substr(0, path.rfind('/')));
    const auto place = platform::Place::reach(path);
    return place ? platform::readFile(*place) : std::nullopt;
}

}  // namespace CORVANE_KIVO

namespace CORVANE_KIVO::utils::CFileUtils {
namespace {

// Ends in "/". It is empty when the library's path names no folder.
std::string libraryFolder() {
    const auto path = getLibraryPath();
    return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

Result<std::string> getSystemTempFolderPath() {
    auto folder = platform::temporaryFolder();
    return {folder.empty() ? kErrFolderNotFound : kSuccess, std::move(folder)};
}

Result<std::string> getUserDataFolderPath() {
    static const auto folder = platform::standardFolder(platform::UserFolder::ApplicationSupport);
    return {kSuccess, folder};
}

Result<std::string> getUserCorvaneFolderPath() {
    return {kSuccess, getUserDataFolderPath().value + '/' + kCorvaneFolder};
}

Result<std::string> getSystemCorvaneFolderPath() {
    return {kSuccess, platform::standardFolder(platform::MachineFolder::ApplicationSupport) + '/' + kCorvaneFolder};
}

Result<std::string> getUNCHomeFolder(const std::string& /*path*/) {
    return {kSuccess};
}

std::string getLibraryPath() {
    Dl_info image{};
    const bool isKnown = ::dladdr(reinterpret_cast<void*>(&getLibraryPath), &image) != 0 && image.dli_fname;
    return isKnown ? image.dli_fname : "";
}

std::string getLibraryResourcePath(const std::string& fileName) {
    // The library's own place is the machine's, links and all; what is opened below it is reached without them.
    std::error_code unknown;
    const auto folder = std::filesystem::canonical(libraryFolder(), unknown);
    return (folder.empty() ? std::filesystem::path("/") : folder.parent_path()) / "Resources" / fileName;
}

std::string getLibraryLumoConfigPath() {
    return getLibraryResourcePath("LumoConfig.xml");
}

Result<std::string> getLumoConfigContent() {
    return {kErrPathNotFound};
}

void* getTrevoLibHandle() {
    // Given a bare name, the loader would take the first file of that name on its search path.
    const auto folder = libraryFolder();
    return folder.empty() ? nullptr : ::dlopen((folder + "TREVO.dylib").c_str(), RTLD_LAZY);
}

int closeLibrary(void* handle) {
    return handle ? ::dlclose(handle) : -1;
}

}  // namespace CORVANE_KIVO::utils::CFileUtils

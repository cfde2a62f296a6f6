#include "files/FileUtils.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/LocalDateTime.h>
#include <Poco/NumberFormatter.h>
#include <Poco/String.h>

#include "files/Entries.h"
#include "files/FileOperation.h"
#include "files/HelperFolders.h"
#include "files/Permissions.h"
#include "files/TempFile.h"
#include "foundation/Exceptions.h"
#include "foundation/Locations.h"
#include "foundation/Log.h"
#include "platform/Accounts.h"
#include "platform/FileDescriptor.h"
#include "platform/PathWalk.h"
#include "platform/Root.h"
#include "privileged/ElevateClient.h"

namespace CORVANE_KIVO::utils::CFileUtils {
namespace {

namespace fs = std::filesystem;

constexpr char kMoroFolder[] = "Corvane/MORO";

// What a system call returns when it fails; callers get it as the sub-status.
constexpr int kCallFailed = -1;

// Linux gives no process an id above 4194304.
constexpr int kProcessIdDigits = 7;

// The helper can fetch a file from a folder that this process may not enter.
std::string contentOfCopy(const std::string& path) {
    const auto temporary = getTimestampedTempFolderPath();
    if (temporary.failed())
        return {};
    CFileOperation::copyFile(path, temporary.value, true);
    auto content = CFileOperation::readFile(temporary.value).second;
    if (std::error_code ignored; fs::exists(fs::symlink_status(temporary.value, ignored)))
        CFileOperation::deleteFile(temporary.value);
    return content;
}

KivoStatus writeThrough(const std::string& temporaryPath, const std::string& path, std::string_view content) {
    auto file = platform::FileDescriptor::open(temporaryPath, O_WRONLY | O_CREAT | O_EXCL);
    if (!file)
        return kErrWriteFailed;
    const CTempFile temporary(temporaryPath);
    if (!file.writeAll(content) || !file.close())
        Poco::File::handleLastError(temporaryPath);
    return CFileOperation::copyFile(temporaryPath, path, true);
}

KivoStatus ensureFolderOf(const CKivoUser& user, const std::string& folder) {
    if (CFileOperation::exist(folder) >= 0) {
        if (CFileOperation::isDirectory(folder) >= 0)
            return kSuccess;
        logError("utils::CFileUtils::createDirectoriesWithOwnership: There is already a file with the"
                 "                                   same name as the directory \"%s\", status = %d",
                 folder.c_str(), kErrCreateFolderFailed);
        return kErrCreateFolderFailed;
    }
    if (const auto status = createDirectories(folder); status < 0) {
        logError("utils::CFileUtils::createDirectoriesWithOwnership: Unable to create directory \"%s\", status = %d",
                 folder.c_str(), status);
        return status;
    }
    changeOwner(&user, folder);
    return kSuccess;
}

KivoStatus createChainFromAnchor(const std::string& path, const CKivoUser& user, bool mayCreateAnchor,
                                 const std::string& base) {
    // A folder of that name above the machine's root is no anchor.
    const auto components = fs::path(platform::machinePath(path)).lexically_normal().relative_path();
    const auto anchor = std::find(components.begin(), components.end(), kCorvaneFolder);
    if (anchor == components.end())
        throw Poco::NotFoundException(kCorvaneFolder, path);

    auto folder = base.empty() && platform::isWithin(path, platform::root()) ? platform::realPath("") : base;
    std::for_each(components.begin(), anchor, [&](const fs::path& name) { folder += '/' + name.native(); });

    if (const auto anchorPath = folder + '/' + kCorvaneFolder;
        CFileOperation::exist(anchorPath) < 0 && !mayCreateAnchor) {
        logError("utils::CFileUtils::createDirectoriesWithOwnership: Corvane folder neither exist, nor have"
                 "                             the permission to create \"%s\", status = %d",
                 anchorPath.c_str(), kErrAnchorFolderMissing);
        return kErrAnchorFolderMissing;
    }
    for (auto name = anchor; name != components.end(); ++name) {
        folder += '/' + name->native();
        if (const auto status = ensureFolderOf(user, folder); status < 0)
            return status;
    }
    return kSuccess;
}

}  // namespace

std::string fileNameToContent(const std::string& path) {
    if (CFileOperation::exist(path) < 0)
        return {};
    const auto place = platform::Place::reach(Poco::trim(path));
    if (auto content = place ? platform::readFile(*place) : std::nullopt)
        return std::move(*content);
    // What another account whom the thread acts for may not read, the helper must not fetch for it.
    return errno == EACCES && !platform::actsAsAnotherUser() ? contentOfCopy(path) : "";
}

KivoStatus writeContentToFile(const std::string& path, std::string_view content) {
    // The files so written lie in folders of their own, where no placement clears what a killed write left.
    platform::removeDraftsOfEndedProcesses(path.substr(0, path.rfind('/')));
    const auto temporary = getTimestampedTempFolderPath();
    if (temporary.failed())
        return temporary.status;
    const auto write = [&] { return writeThrough(temporary.value, path, content); };
    return catchAndLog("\"CFileUtils::writeContentToFile: \"", kErrWriteFailed, write, kSmallErrorWording);
}

Result<std::string> getTimestampedTempFolderPath() {
    auto folder = getSystemTempFolderPath();
    if (folder.failed()) {
        logError("utils::CFileUtils::getTimestampedTempFolderPath: system's temp path could not be fetched");
        return folder;
    }
    // The process id, at a fixed width, tells apart the names of two processes that stamp them in the same millisecond
    // with the same random number, as a forked one and its parent draw.
    const auto name = Poco::DateTimeFormatter::format(Poco::LocalDateTime(), "TMP_%Y%m%d%H%M%S%i") +
                      Poco::NumberFormatter::format0(static_cast<int>(::getpid()), kProcessIdDigits);
    return {kSuccess, folder.value + name + std::to_string(std::rand())};
}

KivoStatus createDirectories(const std::string& path) {
    const auto create = [&] {
        if (CFileOperation::exist(path) < 0) {
            logTrace("utils::CFileUtils::createDirectories: creating directory \"%s\"...", path.c_str());
            makeFoldersOrThrow(path);
        } else if (!S_ISDIR(factsOf(path).st_mode)) {
            logError("utils::CFileUtils::createDirectories: A file with the same name as ( %s ) exists!", path.c_str());
            return kErrFileInPlaceOfFolder;
        }
        return kSuccess;
    };
    return catchAndLog("\"CFileUtils::createDirectories, failed to create directory\"", kErrCreateFolderFailed, create,
                       kSmallErrorWording);
}

KivoStatus createDirectoriesWithOwnership(const std::string& path, const CKivoUser* user, bool mayCreateAnchor,
                                          const std::string& base) {
    if (!user)
        return kErrCreateFolderFailed;
    const auto create = [&] { return createChainFromAnchor(path, *user, mayCreateAnchor, base); };
    return catchAndLog("\"CFileUtils::createDirectoriesWithOwnership\"", kErrCreateFolderFailed, create,
                       kSmallErrorWording);
}

KivoStatus createDirectoriesWithOwnershipWrapper(const std::string& path, const CKivoUser* user, bool mayCreateAnchor) {
    return createDirectoriesWithOwnership(path, user, mayCreateAnchor, "");
}

KivoStatus createSystemMoroFolder(const std::string& base) {
    if (CFileOperation::exist(base + '/' + kCorvaneFolder) < 0) {
        return logFailure(kErrCorvaneFolderMissing,
                          "utils::CFileUtils::createSystemMoroFolder: system Corvane folder not present status= %d!");
    }
    const auto folder = base + '/' + kMoroFolder;
    if (CFileOperation::exist(folder) >= 0)
        return kSuccess;
    if (const auto status = CFileOperation::makeDirectory(folder); status < 0) {
        logError("utils::CFileUtils::createSystemMoroFolder: failed to create systemMoroDirPath \"%s\", status= %d!",
                 folder.c_str(), status);
        return kErrCreateFolderFailed;
    }
    return kSuccess;
}

Result<std::string> getParentDirectoryPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {kErrInvalidDestination};
    return {kSuccess, path.substr(0, slash)};
}

std::string getFileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(slash + 1);
}

std::vector<std::string> getDirectoryFiles(const std::string& folder) {
    try {
        auto entries = entriesOf(folder);
        std::erase_if(entries, [](const std::string& entry) { return getFileName(entry).starts_with('.'); });
        return entries;
    } catch (const Poco::FileException& exception) {
        logError("CFileUtils::getDirectoryFiles: catch Poco file exception, excetpion is %s!",
                 exception.displayText().c_str());
    } catch (const Poco::Exception& exception) {
        logError("CFileUtils::getDirectoryFiles: catch Poco exception, excetpion is %s!",
                 exception.displayText().c_str());
    } catch (...) {
        logError("CFileUtils::getDirectoryFiles: catch other exception");
    }
    return {};
}

MoroStatus renameFile(const std::string& source, const std::string& destination) {
    const auto from = platform::Place::reach(source);
    const auto to = from ? platform::Place::reach(destination) : std::nullopt;
    const bool renamed = to && platform::renameItem(*from, *to);
    return {renamed ? kSuccess : kErrRenameFailed, renamed ? 0 : kCallFailed};
}

// Once the process was refused a rename between these folders in this call and the helper made it, the helper is asked
// at once; it checks each path as it always does.
MoroStatus renameFileWithElevationWrapper(const std::string& source, const std::string& destination) {
    auto& helper = CKivoElevateClient::getInstance();
    const auto folders = HelperFolders::pairOf(source, destination);
    if (HelperFolders::isHelped(folders))
        return {helper.renameFile(source, destination)};
    auto result = renameFile(source, destination);
    if (!result.failed())
        return result;
    const bool isRefused = errno == EACCES || errno == EPERM;
    if (HelperFolders::noteRefused(folders))
        logWarning("utils::CFileUtils::renameFileWithElevationWrapper: renameFile failed with error = %d!, now trying "
                   "with elevated permissions",
                   result.subStatus);
    MoroStatus helped{helper.renameFile(source, destination)};
    if (isRefused && !helped.failed())
        HelperFolders::noteHelped(folders);
    return helped;
}

}  // namespace CORVANE_KIVO::utils::CFileUtils

#include "files/Permissions.h"

#include <unistd.h>

#include <algorithm>

#include "files/Entries.h"
#include "files/FileOperation.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "platform/FileSystem.h"
#include "platform/PathWalk.h"
#include "privileged/ElevateClient.h"

namespace CORVANE_KIVO::utils::CFileUtils {
namespace {

// What a system call returns when it fails; callers get it as the sub-status.
constexpr int kCallFailed = -1;

constexpr mode_t kReadableForAll = S_IRWXU | S_IRGRP | S_IROTH;
constexpr gid_t kSameGroup = static_cast<gid_t>(-1);

// Only for use inside a catch block.
MoroStatus exceptionFailure(KivoStatus status, std::string_view where) {
    constexpr ExceptionWording kWording{" Poco::Exception - ", kSmallErrorWording.other};
    const auto cause = CaughtException::current().isPoco() ? kErrPocoException : kErrGenericException;
    return {status, cause, logException(where, kWording)};
}

// The link check, with the log line of the operation that it stands before.
MoroStatus checkLinksFor(const char* operation, const std::string& path) {
    auto result = validateLinksOnFile(path);
    if (result.failed())
        logError("%s: input file path %s not valid, error is %d!", operation, path.c_str(), result.status);
    return result;
}

// The set-id and sticky bits count only when the caller asks for one.
bool putModeInPlace(const std::string& path, const struct stat& facts, mode_t mode) {
    const mode_t compared = mode > ACCESSPERMS ? ALLPERMS : ACCESSPERMS;
    return (facts.st_mode & compared) == mode || platform::setModeWithoutFollowing(path, mode);
}

bool setModesOfTree(const std::string& path, mode_t folderMode, mode_t fileMode) {
    const auto setModes = [&] {
        const auto place = platform::Place::reach(path);
        return place && platform::setModes(*place, folderMode, fileMode, [](const std::string& folder) {
                   logError("utils::CFileUtils::setModeRecursive: Failed to set permission of file %s", folder.c_str());
               });
    };
    return catchAndLog("CFileUtils::setModeRecursive", false, setModes);
}

// The walk refuses a link and a file with a second name, as the checks before a change of owner do.
MoroStatus ownerChange(const std::string& path, uid_t owner, bool recursive) {
    const auto place = platform::Place::reach(path);
    const auto result =
        place ? platform::changeOwner(*place, owner, kSameGroup, recursive) : platform::walkFailure(errno);
    if (result)
        return {};
    if (result.code == ELOOP)
        return {kErrSymbolicLink};
    if (result.code == EMLINK)
        return {kErrHardLink};
    return {kErrChangeOwnerFailed, kCallFailed, "CFileUtils::changeOwner: lchown failed"};
}

MoroStatus changeOwnerOfTree(const CKivoUser* user, const std::string& path) {
    auto result = changeOwner(user, path);
    if (!result.failed() && S_ISDIR(factsOf(path).st_mode))
        result = ownerChange(path, user->m_uid, true);
    logTrace("utils::CFileUtils::changeOwnershipRecursive: Return status %d", result.status);
    return result;
}

}  // namespace

Result<bool> isFileOwnerRoot(const std::string& path) {
    const auto facts = examine(path);
    if (!facts)
        return {kErrPathNotExaminable};
    logDebug("utils::CFileUtils: Owner of the file is %d", static_cast<int>(facts->st_uid));
    return {kSuccess, facts->st_uid == 0};
}

bool setMode(const std::string& path, mode_t mode) {
    const auto facts = examine(path);
    return facts && putModeInPlace(path, *facts, mode);
}

bool setModeRecursive(const std::string& path, mode_t folderMode, mode_t fileMode) {
    return !path.empty() && CFileOperation::exist(path) >= 0 && setModesOfTree(path, folderMode, fileMode);
}

MoroStatus validateLinksOnFile(const std::string& path) {
    try {
        if (CFileOperation::exist(path) < 0) {
            logError("utils::CFileUtils::validateLinksOnFile: %s does NOT exist!", path.c_str());
            return {kErrPathNotFound};
        }
        const auto facts = factsOf(path);
        if (S_ISLNK(facts.st_mode)) {
            logError("utils::CFileUtils::validateLinksOnFile: input path  %s!, is a symlink", path.c_str());
            return {kErrSymbolicLink};
        }
        if (S_ISREG(facts.st_mode) && facts.st_nlink > 1) {
            logError("CFileUtils::validateLinksOnFile: more than one link to the file for path %s!", path.c_str());
            return {kErrHardLink};
        }
        return {};
    } catch (...) {
        return exceptionFailure(kErrLinkCheckFailed, "\"CFileUtils::validateLinksOnFile\"");
    }
}

MoroStatus makeFileReadableForAllUsers(const std::string& path) {
    if (auto links = checkLinksFor("CFileUtils::makeFileReadableForAllUsers", path); links.failed())
        return links;
    if (!platform::clearFileFlags(path)) {
        logTrace("CFileUtils::makeFileReadableForAllUsers: failed to make %s unlock, result = %d!", path.c_str(),
                 kCallFailed);
        return {kErrFileLocked, kCallFailed, "CFileUtils::makeFileReadableForAllUsers: chflags failed"};
    }
    if (!platform::setModeWithoutFollowing(path, kReadableForAll)) {
        logTrace("CFileUtils::makeFileReadableForAllUsers: failed to make %s readable for all users, result = %d!",
                 path.c_str(), kCallFailed);
        return {kErrSetModeFailed, kCallFailed, "CFileUtils::makeFileReadableForAllUsers: lchmod failed"};
    }
    logTrace("CFileUtils::makeFileReadableForAllUsers: Succeed to make %s readable for all users.", path.c_str());
    return {};
}

MoroStatus setMoroSysNewDBPermission(const std::string& path) {
    auto result = makeFileReadableForAllUsers(path);
    if (result.failed())
        logError("CFileUtils::setMoroSysNewDBPermission: makeFileReadableForAllUsers() failed, status = %d!",
                 result.status);
    return result;
}

MoroStatus grantFullAccessToAllUsers(const std::string& path, bool useElevation) {
    auto result = checkLinksFor("CFileUtils::grantFullAccessToAllUsers", path);
    if (result.failed())
        return result;
    if (!platform::clearFileFlags(path)) {
        logError("CFileUtils::grantFullAccessToAllUsers: failed to make %s unlock, result = %d!", path.c_str(),
                 kCallFailed);
        return {kErrFileLocked, kCallFailed, "CFileUtils::grantFullAccessToAllUsers: chflags failed"};
    }

    if (!platform::setModeWithoutFollowing(path, ACCESSPERMS)) {
        logWarning("CFileUtils::grantFullAccessToAllUsers: failed to grant full persions to all users on path %s, "
                   "result = %d!",
                   path.c_str(), kCallFailed);
        result = {kErrSetModeFailed, kCallFailed, "CFileUtils::grantFullAccessToAllUsers: lchmod failed"};
    }
    if (useElevation && result.failed()) {
        logWarning("CFileUtils::grantFullAccessToAllUsers: failed to grant full persions to all users on path %s, "
                   "trying with elevation!",
                   path.c_str());
        result = {CKivoElevateClient::getInstance().grantFullAccessToAllUsers(path)};
    }
    logInfo("CFileUtils::grantFullAccessToAllUsers: grant full access on path %s to all users competed with status %d",
            path.c_str(), result.status);
    return result;
}

MoroStatus setLumoConfigNewDirPermission(const std::string& path, bool useElevation) {
    auto result = grantFullAccessToAllUsers(path, useElevation);
    if (result.failed())
        logError("CFileUtils::setLumoConfigNewDirPermission: grantFullAccessToAllUsers() failed, status = %d!",
                 result.status);
    return result;
}

MoroStatus changeOwner(const CKivoUser* user, const std::string& path) {
    if (!user) {
        logError("CFileUtils::changeOwner: failed for path %s, user is null!", path.c_str());
        return {kErrChangeOwnerFailed};
    }
    logDebug("utils::CFileUtils::changeOwner of path : %s for user %s", path.c_str(), user->m_userName.c_str());
    if (auto links = checkLinksFor("utils::CFileUtils::changeOwner", path); links.failed())
        return links;
    return ownerChange(path, user->m_uid, false);
}

MoroStatus changeOwnershipRecursive(const CKivoUser* user, const std::string& path) {
    if (path.empty())
        return {kErrPathNotFound};
    try {
        return changeOwnerOfTree(user, path);
    } catch (...) {
        return exceptionFailure(kErrChangeOwnerFailed, "\"CFileUtils::changeOwnershipRecursive\"");
    }
}

}  // namespace CORVANE_KIVO::utils::CFileUtils

#include "files/FileOperation.h"

#include <sys/stat.h>

#include <cerrno>

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/String.h>

#include "files/Entries.h"
#include "files/HelperFolders.h"
#include "files/MachinePlaces.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "platform/CallersFile.h"
#include "platform/FileSystem.h"
#include "platform/PathWalk.h"
#include "privileged/ElevateClient.h"

namespace CORVANE_KIVO::CFileOperation {
namespace {

using platform::FileError;

CKivoElevateClient& helper() {
    return CKivoElevateClient::getInstance();
}

KivoStatus failAt(const std::string& path, KivoStatus status) {
    addReturnData(kReturnSourcePath, path);
    return status;
}

// The trimmed path of an item to copy or delete. Empty when trimming would turn it into the path of a folder around
// the item, as for "folder/ " and "folder/.. ".
std::string itemPath(const std::string& path) {
    const auto lastComponent = [](std::string_view text) { return text.substr(text.rfind('/') + 1); };
    auto trimmed = Poco::trim(path);
    const auto name = lastComponent(trimmed);
    if (name != lastComponent(path) && (name.empty() || name == "." || name == ".."))
        trimmed.clear();
    return trimmed;
}

struct Kind {
    mode_t typeBits;
    KivoStatus otherKind;
    KivoStatus (CKivoElevateClient::*askHelper)(const std::string&);
    const char* logPrefix;
    const char* logName;
};

constexpr Kind kFolder{S_IFDIR, kErrNotAFolder, &CKivoElevateClient::isDirectory, " ", "Directory"};
constexpr Kind kRegularFile{S_IFREG, kErrNotAFile, &CKivoElevateClient::isFile, "", "File"};
constexpr Kind kLink{S_IFLNK, kErrNotALink, &CKivoElevateClient::isLink, "", "Link"};

KivoStatus isOfKind(const std::string& path, const Kind& kind) {
    const auto trimmed = Poco::trim(path);
    if (trimmed.empty())
        return failAt(path, kErrInvalidPath);
    if (const auto facts = examine(trimmed)) {
        const bool matches = (facts->st_mode & S_IFMT) == kind.typeBits;
        return matches ? kSuccess : failAt(kind.typeBits == S_IFDIR ? trimmed : path, kind.otherKind);
    }

    const auto status = errno == EACCES ? (helper().*kind.askHelper)(trimmed) : kErrPathNotFound;
    if (status >= 0)
        return status;
    logDebug("%s%s : is not %s", kind.logPrefix, trimmed.c_str(), kind.logName);
    return failAt(path, status);
}

// What one step of OneStepDeletions tells.
std::optional<KivoStatus> outcomeOfStep(platform::FileResult result) {
    if (result)
        return kSuccess;
    if (result.error == FileError::Kept)
        return kErrStoredPathsSkipped;
    if (result.code == ENOENT)
        return kErrPathNotFound;
    if (result.code == EISDIR)
        return kErrNotAFile;
    return std::nullopt;
}

platform::Judged anyOwnItem() {
    return {std::nullopt, MachinePlaces::ownItemRule()};
}

// An item that the walk cannot reach, for a link on the way or a "." or ".." in the path, may well be there.
bool isAbsent(const std::string& path, KivoStatus presence) {
    if (presence != kErrPathNotFound)
        return false;
    const bool reached = examine(Poco::trim(path)).has_value();
    return reached || (errno != ELOOP && errno != EINVAL);
}

// One copy: its paths as the caller passed them, and trimmed.
struct Copy {
    const std::string& source;
    const std::string& destination;
    std::string from = itemPath(source);
    std::string to = itemPath(destination);
    const std::string& sourceAsNamed = source;  // in the return data

    KivoStatus fail(int errorNumber) const {
        logError("CFileOperation::copyFile: Failed to copy file \"%s\" to \"%s\" with error %d.", from.c_str(),
                 to.c_str(), errorNumber);
        addReturnData(kReturnDestinationPath, destination);
        return failAt(sourceAsNamed, kErrCopyFailed);
    }

    // With `replace` the old item at the destination leaves only once the copy is complete.
    KivoStatus run(bool replace) const {
        return isHelped() ? helped(source) : conclude(platform::copyItem(from, to, replace), source);
    }

    // What the helper is refused is told by the name that the caller gave, not by the one that the helper was given.
    KivoStatus helped(const std::string& helperSource) const {
        const auto status = helper().copyFile(helperSource, destination);
        if (const char* told = getReturnData(kReturnSourcePath); status < 0 && told && told == helperSource)
            addReturnData(kReturnSourcePath, sourceAsNamed);
        return status;
    }

    // Once the process was refused a copy between these folders in this call and the helper made it, the process
    // would only be refused again: the helper, which checks each path as it always does, is asked at once.
    bool isHelped() const { return HelperFolders::isHelped(HelperFolders::pairOf(from, to)); }

    // The helper copies from `helperSource` what the process may not, unless it is empty.
    KivoStatus conclude(const platform::FileResult& result, const std::string& helperSource) const {
        if (result)
            return kSuccess;
        if (result.error == FileError::Locked) {
            logError("CFileOperation::copyFile: File is locked. Failed to copy file \"%s\" to \"%s\".", from.c_str(),
                     to.c_str());
            return failAt(destination, kErrFileLocked);
        }
        if (result.error == FileError::AccessDenied && !helperSource.empty()) {
            // Said once per call for a pair of folders: an install may hand the helper thousands of files there.
            const auto folders = HelperFolders::pairOf(from, to);
            if (HelperFolders::noteRefused(folders))
                logWarning("File Permission issue. Failed to copy file \"%s\" to \"%s\". Trying again with elevated "
                           "permission.",
                           from.c_str(), to.c_str());
            const auto status = helped(helperSource);
            if (status >= 0)
                HelperFolders::noteHelped(folders);
            return status;
        }
        return fail(result.code);
    }
};

KivoStatus createFolders(const std::string& path) {
    try {
        makeFoldersOrThrow(path);
        return kSuccess;
    } catch (const Poco::PathNotFoundException& exception) {
        logError("CFileOperation::makeDirectory: Path not found \"%s\". Poco::PathNotFoundException : %s", path.c_str(),
                 exception.displayText().c_str());
        return failAt(path, kErrFolderNotFound);
    } catch (const Poco::FileAccessDeniedException& exception) {
        logWarning("CFileOperation::makeDirectory: Access denied \"%s\", Poco::FileAccessDeniedException : %s",
                   path.c_str(), exception.displayText().c_str());
        return helper().makeDir(path);
    } catch (const Poco::PathSyntaxException& exception) {
        logError("CFileOperation::makeDirectory: Path syntax error \"%s\", Poco::PathSyntaxException: %s", path.c_str(),
                 exception.displayText().c_str());
        return failAt(path, kErrInvalidPath);
    } catch (const Poco::FileException& exception) {
        logError("CFileOperation::makeDirectory  FileException thrown \"%s\", Poco::FileException: %s", path.c_str(),
                 exception.displayText().c_str());
        return failAt(path, kErrCreateFolderFailed);
    }
}

void logListingFailure(const std::string& path, const char* kind, const Poco::Exception& exception) {
    logError("CFileOperation::directoryIsEmpty: Failed to list files in directory \"%s\", Poco::%s : %s", path.c_str(),
             kind, exception.displayText().c_str());
}

// POCO's file stream would take a failed read for the end of the file, so only its exceptions are used.
std::string contentOrThrow(const std::string& path) {
    const auto place = platform::Place::reach(path);
    auto content = place ? platform::readFile(*place) : std::nullopt;
    if (!content)
        Poco::File::handleLastError(path);
    return std::move(content).value();
}

// A missing item leaves no return data here.
KivoStatus takeAwayJudged(const std::string& path, const platform::Judged& judged) {
    const auto item = itemPath(path);
    if (item.empty())
        return failAt(path, kErrInvalidPath);
    const auto place = platform::Place::reach(item);
    std::vector<std::string> left;
    const auto result = place ? platform::takeAway(*place, judged, &left) : platform::walkFailure(errno);
    if (result)
        return kSuccess;
    if (result.error == FileError::NotFound)
        return kErrPathNotFound;
    if (result.error == FileError::Kept) {
        logWarning("CFileOperation::takeAway: \"%s\" is not the process's to take away, and stays.",
                   left.front().c_str());
        return failAt(left.front(), kErrStoredPathsSkipped);
    }
    logError("CFileOperation::deleteFile: Failed to delete file \"%s\".", path.c_str());
    if (result.error == FileError::AccessDenied)
        return helper().deleteFile(path);
    return failAt(path, result.error == FileError::Locked ? kErrFileLocked : kErrDeleteFailed);
}

}  // namespace

KivoStatus exist(const std::string& path) {
    const auto trimmed = Poco::trim(path);
    if (trimmed.empty())
        return failAt(path, kErrInvalidPath);
    if (examine(trimmed))
        return kSuccess;
    if (errno != EACCES)
        return failAt(path, kErrPathNotFound);

    logError("CFileOperation::exist: Access denied when checking existence of file %s", trimmed.c_str());
    const auto status = helper().exist(trimmed);
    return status >= 0 ? status : failAt(path, status);
}

KivoStatus isDirectory(const std::string& path) {
    return isOfKind(path, kFolder);
}

KivoStatus isFile(const std::string& path) {
    return isOfKind(path, kRegularFile);
}

KivoStatus isLink(const std::string& path) {
    return isOfKind(path, kLink);
}

KivoStatus copyFile(const std::string& source, const std::string& destination, bool overwrite) {
    const Copy copy{source, destination};
    if (copy.from.empty() || copy.to.empty() || exist(copy.from) != kSuccess)
        return failAt(source, kErrInvalidPath);
    if (!overwrite || exist(copy.to) != kSuccess)
        return copy.run(false);
    if (platform::overlaps(copy.from, copy.to))
        return copy.fail(EINVAL);
    return copy.run(true);
}

KivoStatus copyFile(const platform::CallersFile& source, const std::string& destination) {
    const Copy copy{.source = source.absolutePath(), .destination = destination, .sourceAsNamed = source.path()};
    if (copy.to.empty())
        return failAt(source.path(), kErrInvalidPath);
    // The helper cannot be handed the descriptor, so it is given the name that the file has now, through no link.
    if (copy.isHelped())
        return copy.helped(source.resolvedPath());
    return copy.conclude(platform::copyItem(source.descriptor(), copy.to, true), source.resolvedPath());
}

KivoStatus moveFile(const std::string& source, const std::string& destination) {
    if (const auto status = copyFile(source, destination, true); status < 0) {
        return logAndReturn(status,
                            "CFileOperation::moveFile: copyFile() failed to copy \"%s\" to \"%s\", status = %d!",
                            source.c_str(), destination.c_str(), status);
    }
    if (const auto status = deleteFile(source); status < 0) {
        return logAndReturn(status, "CFileOperation::moveFile: deleteFile() failed for \"%s\", status = %d!",
                            source.c_str(), status);
    }
    return kSuccess;
}

KivoStatus takeAway(const std::string& path, const platform::Judged& judged) {
    const auto status = takeAwayJudged(path, judged);
    return status == kErrPathNotFound ? failAt(path, status) : status;
}

KivoStatus deleteFile(const std::string& path) {
    if (itemPath(path).empty())
        return failAt(path, kErrInvalidPath);
    return isAbsent(path, exist(path)) ? kSuccess : deleteFound(path);
}

KivoStatus deleteFileIfExist(const std::string& path) {
    const auto presence = exist(path);
    if (isAbsent(path, presence))
        return kSuccess;
    if (presence != kSuccess && presence != kErrPathNotFound) {
        return logAndReturn(presence, "CFileOperation::deleteFileIfExist: exist() failed for file %s, status = %d!",
                            path.c_str(), presence);
    }
    const auto status = deleteFound(path);
    if (status < 0)
        logError("CFileOperation::deleteFileIfExist: deleteFile() failed for file %s, status is %d!", path.c_str(),
                 status);
    return status;
}

// What went meanwhile is as good as deleted.
KivoStatus deleteFound(const std::string& path) {
    const auto status = takeAwayJudged(path, anyOwnItem());
    return status == kErrPathNotFound ? kSuccess : status;
}

// An empty item, which trimming would turn into the folder around, is reached by no walk.
bool OneStepDeletions::add(const std::string& path, const platform::Judged& judged) {
    return m_removals.add(itemPath(path), judged);
}

std::vector<std::optional<KivoStatus>> OneStepDeletions::deleteAll() {
    std::vector<std::optional<KivoStatus>> outcomes;
    for (const auto& result : m_removals.removeAll())
        outcomes.push_back(outcomeOfStep(result));
    return outcomes;
}

KivoStatus makeDirectory(const std::string& path) {
    if (const auto presence = exist(path); presence != kSuccess)
        return presence == kErrInvalidPath ? presence : createFolders(path);
    if (isDirectory(path) == kSuccess)
        return kSuccess;
    logError("There is already a file with the same name as the directory \"%s\".", path.c_str());
    return failAt(path, kErrCreateFolderFailed);
}

KivoStatus addExecPermissionForFile(const std::string& path) {
    if (const auto facts = examine(path)) {
        if (platform::setModeWithoutFollowing(path, (facts->st_mode & ALLPERMS) | S_IXUSR | S_IXGRP | S_IXOTH))
            return kSuccess;
        logError("CFileOperation::addExecPermissionForFile: failed to set %s permision, result = %d!", path.c_str(),
                 errno);
        return failAt(path, kErrSetModeFailed);
    }

    const auto status = errno == EACCES ? helper().addExecPermissionForFile(path) : kErrPathNotFound;
    if (status >= 0)
        return status;
    logDebug("CFileOperation::addExecPermissionForFile: File doesn't exist: %s", path.c_str());
    return failAt(path, status);
}

KivoStatus directoryIsEmpty(const std::string& path, bool& isEmpty) {
    try {
        isEmpty = entriesOf(path).empty();
        return kSuccess;
    } catch (const Poco::FileAccessDeniedException& exception) {
        logListingFailure(path, "FileAccessDeniedException", exception);
    } catch (const Poco::Exception& exception) {
        logListingFailure(path, "RuntimeException", exception);
        return failAt(path, kErrListFolderFailed);
    }

    const auto status = helper().directoryIsEmpty(path);
    if (status != kSuccess && status != kErrFailed)
        return status;
    isEmpty = status == kSuccess;
    return kSuccess;
}

std::pair<MoroStatus, std::string> readFile(const std::string& path) {
    const auto forPath = " for filepath " + path;
    MoroStatus failure{.message = "CFileOperation::readFile: "};
    try {
        return {MoroStatus(), contentOrThrow(path)};
    } catch (const Poco::FileAccessDeniedException& exception) {
        failure.message += "Poco::FileAccessDeniedException " + exception.displayText() + forPath;
        failure.status = logAndReturn(kErrAccessDenied, "%s", failure.message.c_str());
    } catch (const Poco::Exception& exception) {
        failure.message += "Poco::Exception " + exception.displayText();
        failure.status = logAndReturn(kErrPocoException, "%s", failure.message.c_str());
        failure.message += forPath;
    } catch (...) {
        failure.message += "Generic Exception, Last Error " + CaughtException::current().lastError + forPath;
        failure.status = logAndReturn(kErrGenericException, "%s", failure.message.c_str());
    }
    return {failure, {}};
}

}  // namespace CORVANE_KIVO::CFileOperation

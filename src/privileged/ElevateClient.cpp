#include "privileged/ElevateClient.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "foundation/Exceptions.h"
#include "foundation/Locations.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "platform/System.h"
#include "privileged/HelperPlaces.h"
#include "privileged/HelperProtocol.h"
#include "privileged/HelperService.h"

namespace CORVANE_KIVO {
namespace {

using namespace helper_protocol;
using HelperPlaces::admit;
using HelperPlaces::admitEntries;
using HelperPlaces::Reach;

constexpr char kHelperName[] = "CorvaneExtensionsService";
constexpr int kConnectionTests = 3;
constexpr std::chrono::seconds kPauseAfterFailedTest(2);
// A helper that neither answers nor reports progress for so long has hung, and would hold every process's lock.
constexpr std::chrono::seconds kLongestSilence(120);
// After a silence, what a helper that lives does at once: greet, answer a test, and tell whether it has applied a
// batch, which it notes in the same transaction as the batch.
constexpr std::chrono::seconds kLongestSilenceAfterSilence(10);

bool flagOf(const HelperRequest& request, const char* key) {
    return std::ranges::any_of(request.parameters, [&](const HelperRequest::Parameter& parameter) {
        const auto* flag = std::get_if<bool>(&parameter.value);
        return std::string_view(parameter.key) == key && flag && *flag;
    });
}

// What commits a batch; the helper tells a batch that it has committed when it gets it again.
bool isBatch(const HelperRequest& request) {
    const std::string_view call = request.call;
    return call == kWriteToDB || (call == kWriteToDBPart && flagOf(request, kLastPart) && !flagOf(request, kAbort));
}

HelperRequest requestOn(const char* call, const std::string& path) {
    return {call, {{kSourcePath, path}}};
}

HelperRequest requestOn(const char* call, const std::string& path, const HelperRequest::Parameter& second) {
    return {call, {{kSourcePath, path}, second}};
}

// Whether the request itself failed, as against the launch of the helper.
bool isRequestFailure(KivoStatus status) {
    return status < 0 && status != kErrHelperUnavailable && status != kErrElevationDeclined &&
           status != kErrElevationFailed;
}

KivoStatus reportPath(KivoStatus status, const std::string& path) {
    if (isRequestFailure(status))
        addReturnData(kReturnSourcePath, path);
    return status;
}

KivoStatus logOutcome(KivoStatus status, const char* operation) {
    if (status == kSuccess)
        logInfo("%s succeded", operation);
    else if (status < 0)
        logError("ERROR : %s Failed", operation);
    return status;
}

// The files of a CopyFiles request as its JSON array.
std::string fileList(const std::vector<platform::FileToCopy>& files) {
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    writer.StartArray();
    for (const auto& file : files) {
        writer.StartObject();
        writer.Key(kFileName);
        writer.String(file.name.data(), static_cast<rapidjson::SizeType>(file.name.size()));
        writer.Key(kFileMode);
        writer.Uint(file.mode);
        if (file.isMoved) {
            writer.Key(kFileMoved);
            writer.Bool(true);
        }
        writer.EndObject();
    }
    writer.EndArray();
    return {text.GetString(), text.GetSize()};
}

// A request of our own that places an item names the extension that it is placed for, where there is one. The calls
// that every helper serves carry exactly their own parameters.
void nameExtension(HelperRequest& request, const std::string& extension) {
    if (!extension.empty())
        request.parameters.push_back({kExtensionName, extension});
}

KivoStatus admitBoth(const char* call, const std::string& source, Reach sourceReach, const std::string& destination,
                     Reach destinationReach) {
    const auto status = admit(call, source, sourceReach);
    return status < 0 ? status : admit(call, destination, destinationReach);
}

// What the helper writes for the process is never open to others' writes, nor runs with another's rights.
bool isRefusedMode(mode_t mode) {
    return (mode & ~ACCESSPERMS) != 0 || (mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    return path;
}

std::string entryOf(const std::string& folder, const std::string& name) {
    auto path = folder + '/';
    path += name;
    return path;
}

std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

CKivoElevateClient::CKivoElevateClient() = default;
CKivoElevateClient& CKivoElevateClient::operator=(CKivoElevateClient&&) noexcept = default;
CKivoElevateClient::~CKivoElevateClient() = default;

CKivoElevateClient& CKivoElevateClient::getInstance() {
    // Never destroyed: a process that is exiting cannot safely talk to the helper.
    static union Storage {
        Storage() : client() {}
        ~Storage() {}
        CKivoElevateClient client;
    } storage;
    return storage.client;
}

void CKivoElevateClient::terminate() {
    auto& client = getInstance();
    try {
        if (client.m_started)
            client.quitServer();
    } catch (...) {
        logException("CKivoElevateClient::terminate");
    }
    client = CKivoElevateClient();
}

void CKivoElevateClient::beginCall() {
    m_hasFallenSilentInCall = false;
    m_isHung = false;
}

void CKivoElevateClient::setElevationType(ElevationRequestTypes type) {
    logTrace("CKivoElevateClient::setElevationType called with %d", static_cast<int>(type));
    m_elevationType = type;
}

bool CKivoElevateClient::launchElevateServer() {
    logTrace("CKivoElevateClient::launchElevateServer");
    return exchangeLaunchElevateServer();
}

bool CKivoElevateClient::exchangeLaunchElevateServer() {
    logTrace("CKivoElevateClient::exchangeLaunchElevateServer");
    const auto path = utils::CFileUtils::getLibraryResourcePath(kHelperName);
    logDebug("CorvaneExtensionsService launch path %s", path.c_str());

    m_started = false;
    const auto launch = m_launchCallback ? m_launchCallback(path.c_str(), m_elevationType) : kErrHelperUnavailable;
    if (launch < 0) {
        m_lastError = logFailure(launch, "exchangeLaunchElevateServer failed, Reason: %d");
        return false;
    }
    if (const auto test = isServerStartedAndHasAdminPrivilege(); test < 0) {
        m_lastError = logFailure(test, "exchangeLaunchElevateServer failed, status is %d");
        return false;
    }
    logInfo("exchangeLaunchElevateServer successfully launched");
    m_started = true;
    return true;
}

KivoStatus CKivoElevateClient::isServerStartedAndHasAdminPrivilege() {
    const HelperRequest test{kTestConnection, {{kTestConnection, std::string_view(kTestConnection)}}};
    m_hasFallenSilent = false;
    for (int attempt = 0; attempt < kConnectionTests && !m_hasFallenSilent; ++attempt) {
        if (const auto answer = executeRequestWrapper(test, false))
            return *answer;
        platform::sleep(kPauseAfterFailedTest);
    }
    m_started = false;
    return kErrHelperNotConnected;
}

void CKivoElevateClient::quitServer() {
    logDebug("QUIT SERVER");
    executeRequestWrapper({kQuitServer}, false);
    // A connection kept to the helper that is gone would cost the next launch a failed test and its pause.
    m_service.reset();
    m_started = false;
    m_lastError = kErrHelperStopped;
}

// Its other connections would only wait as long again. A second silence in one call, after a launch that was to
// settle the first, means a hung helper, on which nothing of this call waits again.
void CKivoElevateClient::forgetSilentHelper() {
    m_service.reset();
    m_started = false;
    m_hasFallenSilent = true;
    m_lastError = kErrHelperNotConnected;
    m_isHung = std::exchange(m_hasFallenSilentInCall, true);
}

CHelperService::Outcome CKivoElevateClient::send(const HelperRequest& request, bool settlesSilence) {
    if (!m_service)
        m_service = std::make_unique<CHelperService>();
    const bool isTest = std::string_view(request.call) == kTestConnection;
    const bool isShort = m_hasFallenSilentInCall && (settlesSilence || isTest);
    auto outcome = m_service->execute(request, isShort ? kLongestSilenceAfterSilence : kLongestSilence);
    if (outcome.isSilence)
        forgetSilentHelper();
    return outcome;
}

std::optional<int> CKivoElevateClient::executeRequestWrapper(const HelperRequest& request, bool launchIfNeeded) {
    if (m_isHung) {
        m_hasFallenSilent = true;
        logError("CKivoElevateClient::executeRequestWrapper: the helper has hung in this call");
        return std::nullopt;
    }
    m_hasFallenSilent = false;
    if (launchIfNeeded && !m_started && !launchElevateServer()) {
        logError("CKivoElevateClient::executeRequestWrapper: launchElevateServer failed");
        return std::nullopt;
    }

    auto outcome = send(request, false);
    // A silent helper may still carry the request out, so only a batch goes again: it carries its id, and a helper
    // that has applied it says so without applying it twice. That settles whether the call keeps what it wrote.
    const bool settlesSilence = outcome.isSilence && isBatch(request);
    if (!outcome.answer && (!outcome.isSilence || settlesSilence) && launchIfNeeded && launchElevateServer()) {
        logDebug("CKivoElevateClient::executeRequestWrapper: %s", outcome.failure);
        outcome = send(request, settlesSilence);
    }
    if (!outcome.answer) {
        logError("CKivoElevateClient::executeRequestWrapper: %s", outcome.failure);
        return std::nullopt;
    }
    logDebug("CKivoElevateClient::executeRequestWrapper: launchElevateServer succeeded");
    return outcome.answer;
}

KivoStatus CKivoElevateClient::perform(const HelperRequest& request, KivoStatus onRefusal, KivoStatus onSilence) {
    if (!request.isWellFormed()) {
        logError("CKivoElevateClient::perform: %s is not sent, its text is not UTF-8", request.call);
        return request.call == std::string_view(kWriteToDB) ? onRefusal : kErrInvalidPath;
    }
    const auto answer = executeRequestWrapper(request, true);
    if (!m_started)
        return unavailable();
    if (!answer)
        return onSilence;
    return *answer >= 0 ? kSuccess : onRefusal;
}

KivoStatus CKivoElevateClient::change(const HelperRequest& request, KivoStatus onFailure) {
    return perform(request, onFailure, onFailure);
}

KivoStatus CKivoElevateClient::ask(const char* call, const std::string& path, KivoStatus onNo) {
    if (const auto status = admit(call, path, Reach::Look); status < 0)
        return status;
    return reportPath(perform(requestOn(call, path), onNo, kErrHelperUnavailable), path);
}

KivoStatus CKivoElevateClient::renameFile(const std::string& source, const std::string& destination) {
    logTrace("CKivoElevateClient::renameFile");
    if (const auto status = HelperPlaces::admitMove(kRenameFile, source, destination); status < 0)
        return status;
    return change(requestOn(kRenameFile, source, {kDestinationPath, destination}), kErrHelperRenameFailed);
}

KivoStatus CKivoElevateClient::copyFile(const std::string& source, const std::string& destination) {
    logTrace("CKivoElevateClient::copyFile");
    if (const auto status = admitBoth(kCopyFile, source, Reach::Read, destination, Reach::Make); status < 0)
        return status;
    const auto status = change(requestOn(kCopyFile, source, {kDestinationPath, destination}), kErrHelperCopyFailed);
    if (isRequestFailure(status))
        addReturnData(kReturnDestinationPath, destination);
    return reportPath(status, source);
}

KivoStatus CKivoElevateClient::copyFiles(const std::string& sourceFolder, const std::string& destinationFolder,
                                         const std::vector<platform::FileToCopy>& files, bool makesFolder) {
    logTrace("CKivoElevateClient::copyFiles: %zu files", files.size());
    std::vector<std::string> names;
    names.reserve(files.size());
    std::ranges::transform(files, std::back_inserter(names), &platform::FileToCopy::name);
    if (const auto status = admitEntries(kCopyFiles, sourceFolder, names, Reach::Read); status < 0)
        return status;
    if (const auto status = makesFolder ? admit(kCopyFiles, destinationFolder, Reach::Make) : kSuccess; status < 0)
        return status;
    if (const auto status = admitEntries(kCopyFiles, destinationFolder, names, Reach::Make); status < 0)
        return status;

    // Where the helper does not say which file failed, the folders are named.
    CopiedItem failed{sourceFolder, destinationFolder};
    const auto reported = [&](KivoStatus status) {
        if (isRequestFailure(status))
            addReturnData(kReturnDestinationPath, failed.destination);
        return reportPath(status, failed.source);
    };
    if (const auto refused = std::ranges::find_if(files, isRefusedMode, &platform::FileToCopy::mode);
        refused != files.end()) {
        logError("CKivoElevateClient::copyFiles: the helper is not asked, \"%s\" would have the mode %o",
                 refused->name.c_str(), static_cast<unsigned>(refused->mode));
        failed = {entryOf(withoutTrailingSlash(sourceFolder), refused->name),
                  entryOf(withoutTrailingSlash(destinationFolder), refused->name)};
        return reported(kErrHelperCopyFailed);
    }
    if (const auto status = start(); status < 0)
        return status;
    if (!m_service->serves(kCopyFiles))
        return reported(copyOneByOne(sourceFolder, destinationFolder, files, makesFolder, failed));

    const auto list = fileList(files);
    HelperRequest request{kCopyFiles,
                          {{kSourcePath, sourceFolder},
                           {kDestinationPath, destinationFolder},
                           {kMakesFolder, makesFolder},
                           {kJson, list}}};
    const auto extension = HelperPlaces::ForExtension::name();
    nameExtension(request, extension);
    const auto status = change(request, kErrHelperCopyFailed);
    if (status != kErrHelperCopyFailed || m_hasFallenSilent || !m_started)
        return reported(status);
    // A helper that names the call may pass it on to one that does not serve it. What failed there took back what it
    // placed, and the same work through the other calls tells whether it was the call that failed.
    logWarning("CKivoElevateClient::copyFiles: %s failed, the files are copied one by one", kCopyFiles);
    const auto again = copyOneByOne(sourceFolder, destinationFolder, files, makesFolder, failed);
    if (again == kSuccess && m_service)
        m_service->noteUnserved(kCopyFiles);
    return reported(again);
}

std::optional<KivoStatus> CKivoElevateClient::placeTree(const std::string& source, const std::string& destination,
                                                        const std::string& stage,
                                                        const std::vector<std::string>& folders,
                                                        const std::vector<std::string>& files, mode_t fileMode) {
    logTrace("CKivoElevateClient::placeTree: %zu folders, %zu files", folders.size(), files.size());
    if (isRefusedMode(fileMode) || admit(kPlaceTree, source, Reach::Read) < 0 ||
        admit(kPlaceTree, destination, Reach::Make) < 0)
        return std::nullopt;
    if (const auto status = start(); status < 0)
        return status;
    if (!m_service->serves(kPlaceTree))
        return std::nullopt;
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    const auto paths = [&](const char* key, const std::vector<std::string>& list) {
        writer.Key(key);
        writer.StartArray();
        for (const auto& path : list)
            writer.String(path.data(), static_cast<rapidjson::SizeType>(path.size()));
        writer.EndArray();
    };
    writer.StartObject();
    paths(kTreeFolders, folders);
    paths(kTreeFiles, files);
    writer.Key(kFileMode);
    writer.Uint(fileMode);
    writer.EndObject();
    HelperRequest request{kPlaceTree,
                          {{kSourcePath, source},
                           {kDestinationPath, destination},
                           {kStageName, stage},
                           {kJson, std::string_view(text.GetString(), text.GetSize())}}};
    const auto extension = HelperPlaces::ForExtension::name();
    nameExtension(request, extension);
    const auto status = change(request, kErrHelperCopyFailed);
    // A no leaves the folder where and as it was.
    if (status == kErrHelperCopyFailed && !m_hasFallenSilent && m_started) {
        logWarning("CKivoElevateClient::placeTree: the helper did not take \"%s\", its files are copied",
                   source.c_str());
        return std::nullopt;
    }
    return status;
}

// The calls of every helper copy a file with the mode that it has, replace what they find, and may follow a link. So
// the process looks first, and sends nothing for a copy that could not be done as one request does it.
KivoStatus CKivoElevateClient::copyOneByOne(const std::string& sourceFolder, const std::string& destinationFolder,
                                            const std::vector<platform::FileToCopy>& files, bool makesFolder,
                                            CopiedItem& failed) {
    const auto source = withoutTrailingSlash(sourceFolder);
    const auto destination = withoutTrailingSlash(destinationFolder);
    const auto failing = [&](const std::string& name) {
        failed = name.empty() ? CopiedItem{sourceFolder, destination}
                              : CopiedItem{entryOf(source, name), entryOf(destination, name)};
    };
    const auto refuse = [](const std::string& path, const char* why) {
        return logAndReturn(kErrHelperCopyFailed, "CKivoElevateClient::copyFiles: \"%s\" %s", path.c_str(), why);
    };
    for (const auto& file : files) {
        const auto path = entryOf(source, file.name);
        struct stat facts {};
        failing(file.name);
        if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
            return refuse(path, "is no regular file that the process can look at");
        if ((facts.st_mode & ALLPERMS) != file.mode)
            return refuse(path, "has another mode than the copy");
    }
    failing("");
    // From the innermost: those that the copy makes.
    std::vector<std::string> made;
    for (auto folder = destination; makesFolder; folder = parentOf(folder)) {
        failed = {sourceFolder, folder};
        const auto isThere = isItemThere(folder);
        if (isThere == kSuccess && folder != destination)
            break;
        if (isThere != kErrPathNotFound)
            return isRequestFailure(isThere) || isThere == kSuccess ? refuse(folder, "exists or cannot be looked at")
                                                                    : isThere;
        made.push_back(folder);
    }
    for (const auto& file : files) {
        const auto path = entryOf(destination, file.name);
        failing(file.name);
        const auto isThere = makesFolder ? kErrPathNotFound : isItemThere(path);
        if (isThere != kErrPathNotFound)
            return isRequestFailure(isThere) || isThere == kSuccess ? refuse(path, "exists or cannot be looked at")
                                                                    : isThere;
    }

    // The names that the copy has been sent, the one that failed among them: what its failure left there is taken too.
    const auto placing = [&](const HelperRequest& request) { return change(request, kErrHelperCopyFailed); };
    size_t sent = 0;
    failing("");
    auto status = makesFolder ? placing(requestOn(kCreateDirectory, destination, {kRecurse, true})) : kSuccess;
    while (status == kSuccess && sent < files.size()) {
        const auto& name = files[sent++].name;
        failing(name);
        status = placing(requestOn(kCopyFile, entryOf(source, name), {kDestinationPath, entryOf(destination, name)}));
    }
    if (status == kSuccess)
        return kSuccess;
    // A helper that fell silent may still be at work: what it placed is the caller's to take away.
    if (!m_started)
        return status;
    while (sent > 0)
        change(requestOn(kDeleteFile, entryOf(destination, files[--sent].name), {kForceDelete, false}), kErrFailed);
    for (const auto& folder : made)
        change(requestOn(kDeleteFile, folder, {kForceDelete, false}), kErrFailed);
    return status;
}

// 0 when something is there, kErrPathNotFound when nothing is, or why the process and the helper cannot tell.
KivoStatus CKivoElevateClient::isItemThere(const std::string& path) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) == 0)
        return kSuccess;
    if (errno == ENOENT)
        return kErrPathNotFound;
    return errno == EACCES ? exist(path) : kErrFailed;
}

KivoStatus CKivoElevateClient::start() {
    if (m_started || (!m_isHung && launchElevateServer()))
        return kSuccess;
    return unavailable();
}

KivoStatus CKivoElevateClient::unavailable() const {
    const bool isHostsAnswer = m_lastError == kErrElevationDeclined || m_lastError == kErrElevationFailed;
    return isHostsAnswer ? m_lastError : kErrHelperUnavailable;
}

KivoStatus CKivoElevateClient::deleteFile(const std::string& path) {
    if (const auto status = admit(kDeleteFile, path, Reach::Unlink); status < 0)
        return status;
    return reportPath(change(requestOn(kDeleteFile, path, {kForceDelete, false}), kErrHelperDeleteFailed), path);
}

KivoStatus CKivoElevateClient::makeDir(const std::string& path) {
    if (const auto status = admit(kCreateDirectory, path, Reach::Make); status < 0)
        return status;
    return reportPath(change(requestOn(kCreateDirectory, path, {kRecurse, true}), kErrHelperCreateFolderFailed), path);
}

KivoStatus CKivoElevateClient::addExecPermissionForFile(const std::string& path) {
    if (const auto status = admit(kAddExecPermission, path, Reach::Act); status < 0)
        return status;
    return reportPath(change(requestOn(kAddExecPermission, path), kErrHelperSetModeFailed), path);
}

KivoStatus CKivoElevateClient::grantFullAccessToAllUsers(const std::string& path) {
    if (const auto status = admit(kGrantFullAccess, path, Reach::Act); status < 0)
        return status;
    return reportPath(change(requestOn(kGrantFullAccess, path), kErrHelperSetModeFailed), path);
}

KivoStatus CKivoElevateClient::writeToSystemDB(const std::string& json) {
    logDebug("CKivoElevateClient::writeToSystemDB, JSON : %s", json.c_str());
    return logOutcome(change({kWriteToDB, {{kJson, json}}}, kErrHelperDBWriteFailed), "writeToSystemDB");
}

bool CKivoElevateClient::takesBatchesInParts() const {
    return m_started && m_service && m_service->serves(kWriteToDBPart);
}

KivoStatus CKivoElevateClient::writePartToSystemDB(const std::string& json, int part, bool isLast) {
    logDebug("CKivoElevateClient::writePartToSystemDB, part %d%s", part, isLast ? ", the last" : "");
    const auto number = std::to_string(part);
    const HelperRequest request{kWriteToDBPart, {{kJson, json}, {kPart, number}, {kLastPart, isLast}, {kAbort, false}}};
    return logOutcome(change(request, kErrHelperDBWriteFailed), "writePartToSystemDB");
}

// A helper that has gone or been let go rolled the batch back with the connection, so none is launched for this.
void CKivoElevateClient::abortPartsOfSystemDB(const std::string& json) {
    if (!m_started || !m_service)
        return;
    const HelperRequest request{kWriteToDBPart, {{kJson, json}, {kPart, "0"}, {kLastPart, true}, {kAbort, true}}};
    if (!executeRequestWrapper(request, false))
        logError("CKivoElevateClient::abortPartsOfSystemDB: the helper did not answer");
}

bool CKivoElevateClient::answersAfterRefusal() const {
    return m_started && m_service && !m_hasFallenSilent;
}

void CKivoElevateClient::noteBatchesInPartsUnserved() {
    if (m_service)
        m_service->noteUnserved(kWriteToDBPart);
}

KivoStatus CKivoElevateClient::changeOwnerToRoot(const std::string& path) {
    logDebug("changeOwnerToRoot");
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0 && (errno != EACCES || exist(path) < 0)) {
        addReturnData(kReturnSourcePath, path);
        return logAndReturn(kErrPathNotFound, "CKivoElevateClient::changeOwnerToRoot: %s does NOT exist!",
                            path.c_str());
    }
    if (S_ISLNK(facts.st_mode)) {
        logError("CKivoElevateClient::changeOwnerToRoot: input path  %s!, is a symlink", path.c_str());
        return kErrSymbolicLink;
    }
    if (const auto status = admit(kChangeOwner, path, Reach::Act); status < 0)
        return status;
    // Callers know this failure by the status of a failed batch.
    return logOutcome(change(requestOn(kChangeOwner, path), kErrHelperDBWriteFailed), "changeOwnerToRoot");
}

KivoStatus CKivoElevateClient::exist(const std::string& path) {
    return ask(kExist, path, kErrPathNotFound);
}

KivoStatus CKivoElevateClient::isFile(const std::string& path) {
    return ask(kIsFile, path, kErrPathNotFound);
}

KivoStatus CKivoElevateClient::isDirectory(const std::string& path) {
    return ask(kIsDirectory, path, kErrPathNotFound);
}

KivoStatus CKivoElevateClient::isLink(const std::string& path) {
    return ask(kIsLink, path, kErrPathNotFound);
}

KivoStatus CKivoElevateClient::directoryIsEmpty(const std::string& path) {
    return ask(kDirectoryIsEmpty, path, kErrFailed);
}

CScopedElevationType::CScopedElevationType(ElevationRequestTypes type)
    : m_previousType(CKivoElevateClient::getInstance().elevationType()) {
    CKivoElevateClient::getInstance().setElevationType(type);
}

CScopedElevationType::~CScopedElevationType() {
    CKivoElevateClient::getInstance().setElevationType(m_previousType);
}

}  // namespace CORVANE_KIVO

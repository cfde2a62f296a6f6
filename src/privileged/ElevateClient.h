#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoCoreLib.h"
#include "platform/FolderCopy.h"
#include "privileged/HelperService.h"

namespace CORVANE_KIVO {

// The one client of the privileged helper, which does the file work and the writes to the system database that this
// process has no right to do. The host starts the helper through its launch callback when a request first needs it.
// There is no lock: the exported calls and the download thread take turns.
class CKivoElevateClient {
public:
    using LaunchCallback = KivoStatus (*)(const char* helperPath, ElevationRequestTypes type);

    // Making the client contacts nobody.
    static CKivoElevateClient& getInstance();

    // Asks a started helper to quit, closes the connections and puts the client back to its first state.
    static void terminate();

    // Without a callback every launch fails.
    void setCallBack(LaunchCallback callback) { m_launchCallback = callback; }

    // The type that the next launch hands to the host. CScopedElevationType sets it for a while.
    void setElevationType(ElevationRequestTypes type);
    ElevationRequestTypes elevationType() const { return m_elevationType; }

    // A helper that hung in an earlier call is launched afresh by the next request. The exported calls begin with it.
    void beginCall();

    // Why the last launch failed; kErrHelperStopped after quitServer(), and 0 when there is nothing to tell.
    KivoStatus lastError() const { return m_lastError; }
    void clearLastError() { m_lastError = kSuccess; }

    // Both ask the host for a launch, also of a started helper, and tell whether the helper answers.
    bool launchElevateServer();
    bool doesHubroHasPrivileges() { return launchElevateServer(); }

    // The helper's answer to a connection test, or kErrHelperNotConnected after three attempts. Launches nothing.
    KivoStatus isServerStartedAndHasAdminPrivilege();

    // The next request launches the helper again.
    void quitServer();

    // Launches the helper where a request would; otherwise the status that such a request gives. A call that will need
    // the helper asks this before its first change, so that a helper that the host declines leaves everything as it
    // was.
    KivoStatus start();

    // Each request gives 0 or a failure status of its own. Without a helper, or with one that has fallen silent, it
    // gives the host's kErrElevationDeclined or kErrElevationFailed, or else kErrHelperUnavailable. A path that is not
    // UTF-8 gives kErrInvalidPath. Inside a HelperPlaces::ForExtension, the calls of our own that place items
    // (copyFiles, placeTree) name the extension, under which the helper records what it placed; the others carry
    // exactly their own parameters, and the helper records what they place for the account alone.
    KivoStatus renameFile(const std::string& source, const std::string& destination);
    KivoStatus copyFile(const std::string& source, const std::string& destination);
    KivoStatus deleteFile(const std::string& path);
    // Copies the named files of one folder into another in one request, each with its mode. With `makesFolder` the
    // destination folder, which must not exist, is made first (0755), with those missing on its way. Nothing at the
    // destination is replaced, and a request that fails takes back what it placed; it gives kErrHelperCopyFailed with
    // the file that failed in both folders in the return data, or the folders where the helper does not tell the
    // file. Each name must be one plain component: a request with any other is refused
    // without being sent, as a path outside the helper's places is, and so is a mode that others may write or that
    // changes rights. A helper that does not serve the request gets one for each file, and for the folder to make;
    // there each file must be a regular file that already has its mode, and each name must be free.
    KivoStatus copyFiles(const std::string& sourceFolder, const std::string& destinationFolder,
                         const std::vector<platform::FileToCopy>& files, bool makesFolder);
    // Hands the process's own folder `source`, which it no longer needs, to the helper, which makes it the new folder
    // `destination` whole, with exactly these folders and files below it (paths relative to both, folders before
    // what they hold), each file with `fileMode`; until it is whole it lies beside its place under the name `stage`.
    // Nothing, and nothing changed, where the helper does not serve the call or answers no, where a path lies outside
    // its places or the mode is refused: the caller then places the files by other calls. Otherwise how the request
    // ended.
    std::optional<KivoStatus> placeTree(const std::string& source, const std::string& destination,
                                        const std::string& stage, const std::vector<std::string>& folders,
                                        const std::vector<std::string>& files, mode_t fileMode);
    KivoStatus makeDir(const std::string& path);
    KivoStatus addExecPermissionForFile(const std::string& path);
    KivoStatus grantFullAccessToAllUsers(const std::string& path);
    KivoStatus writeToSystemDB(const std::string& json);
    // Whether the helper that answered last takes a batch in parts; before any answer it does not.
    bool takesBatchesInParts() const;
    // One part of a batch, the last of which commits it; any failure leaves none of the batch applied. An abort drops
    // what the earlier parts applied.
    KivoStatus writePartToSystemDB(const std::string& json, int part, bool isLast);
    void abortPartsOfSystemDB(const std::string& json);
    // After the helper refused the first part of a batch: whether it still answers, so that the batch may go whole to
    // tell whether the call was refused or the records. A helper that then takes the whole batch names the call but
    // passes it on to one that does not serve it, and gets batches whole from then on.
    bool answersAfterRefusal() const;
    void noteBatchesInPartsUnserved();

    // A missing path and a symbolic link are refused without a request.
    KivoStatus changeOwnerToRoot(const std::string& path);

    // 0 is yes. No is kErrPathNotFound, and kErrFailed for directoryIsEmpty; any other status is no answer.
    KivoStatus exist(const std::string& path);
    KivoStatus isFile(const std::string& path);
    KivoStatus isDirectory(const std::string& path);
    KivoStatus isLink(const std::string& path);
    KivoStatus directoryIsEmpty(const std::string& path);

private:
    CKivoElevateClient();
    CKivoElevateClient& operator=(CKivoElevateClient&&) noexcept;
    ~CKivoElevateClient();

    bool exchangeLaunchElevateServer();

    // The helper's answer, which may be any number, or none. With `launchIfNeeded`, a request that fails on its way is
    // sent once more after another launch. After a silence only a batch is, and the helper then counts as not started.
    std::optional<int> executeRequestWrapper(const HelperRequest& request, bool launchIfNeeded);
    // Waits less for what settles a silence: a helper that lives does it at once.
    CHelperService::Outcome send(const HelperRequest& request, bool settlesSilence);
    void forgetSilentHelper();

    // What a request gives where no helper can be launched.
    KivoStatus unavailable() const;

    // What a failed copy names: the file that failed, or the folders where a folder failed.
    struct CopiedItem {
        std::string source;
        std::string destination;
    };
    KivoStatus copyOneByOne(const std::string& sourceFolder, const std::string& destinationFolder,
                            const std::vector<platform::FileToCopy>& files, bool makesFolder, CopiedItem& failed);
    KivoStatus isItemThere(const std::string& path);

    // The status of a request: `onRefusal` for a negative answer, `onSilence` when a started helper gave none.
    KivoStatus perform(const HelperRequest& request, KivoStatus onRefusal, KivoStatus onSilence);
    KivoStatus change(const HelperRequest& request, KivoStatus onFailure);
    KivoStatus ask(const char* call, const std::string& path, KivoStatus onNo);

    std::unique_ptr<CHelperService> m_service;  // null until a request is sent
    bool m_started = false;
    LaunchCallback m_launchCallback = nullptr;
    KivoStatus m_lastError = kSuccess;
    ElevationRequestTypes m_elevationType{};
    bool m_hasFallenSilent = false;        // in the last request
    bool m_hasFallenSilentInCall = false;  // since beginCall()
    bool m_isHung = false;                 // silent again after that: no request waits for it until beginCall()
};

// Sets the elevation type until the end of the scope, and then puts back the one that it found. Scopes nest.
class CScopedElevationType {
public:
    explicit CScopedElevationType(ElevationRequestTypes type);
    CScopedElevationType(const CScopedElevationType&) = delete;
    CScopedElevationType& operator=(const CScopedElevationType&) = delete;
    ~CScopedElevationType();

private:
    ElevationRequestTypes m_previousType;
};

}  // namespace CORVANE_KIVO

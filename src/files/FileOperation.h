// The one way to test, copy, move, delete and make files and folders. What the system refuses for lack of rights is
// done again by the privileged helper, whose status is then the result. Each failure, an expected absence included,
// leaves its path in the return data. Every path is reached from the root (or "/" outside it) one component at a
// time, never through a link: an item below a link is not there for the tests, and the acts on it fail.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KivoCoreLib.h"
#include "foundation/MoroStatus.h"
#include "platform/ItemRemoval.h"
#include "platform/PathWalk.h"

namespace platform {
class CallersFile;
}

namespace CORVANE_KIVO::CFileOperation {

// 0 is yes. These four trim white space from the path and do not follow a final link. Only kErrPathNotFound means
// that nothing is there.
KivoStatus exist(const std::string& path);
KivoStatus isDirectory(const std::string& path);
KivoStatus isFile(const std::string& path);
KivoStatus isLink(const std::string& path);

// Copies a file, a link or a whole folder between trimmed paths; the destination's parent must exist. The copy is
// made beside the destination and renamed into place, so a failed one leaves nothing under the final name. With
// `overwrite` an existing destination is replaced once the copy is complete, unless that would take some of the
// source with it.
KivoStatus copyFile(const std::string& source, const std::string& destination, bool overwrite);

// The same, overwriting, for the host's own file, read through the descriptor that it was opened with.
KivoStatus copyFile(const platform::CallersFile& source, const std::string& destination);

// An overwriting copy, and then the deletion of the source. When that fails both stay.
KivoStatus moveFile(const std::string& source, const std::string& destination);

// Takes away the item at the trimmed path through the one door (platform/ItemRemoval.h): a file, a link as a link, or a
// folder with all in it that `judged` accepts. What it refuses stays, with the folders that hold it, and the result is
// kErrStoredPathsSkipped with the first such path in the return data; an item that is not the judged one at all, or
// that left its name while it was emptied, is kErrDeleteFailed. A missing one is kErrPathNotFound. What the system
// refuses for lack of rights the helper deletes, as it is asked to.
KivoStatus takeAway(const std::string& path, const platform::Judged& judged);

// The same for whatever the process may take away (MachinePlaces::isOwnItem); a missing item is success.
KivoStatus deleteFile(const std::string& path);

// The same, but it gives up at once on a path that cannot be examined.
KivoStatus deleteFileIfExist(const std::string& path);

// The same for an item that `exist` has just found, which is not looked for again.
KivoStatus deleteFound(const std::string& path);

// Takes away in one step the item at each trimmed path unless it is a folder, each judged as `judged` says when it
// goes, for a walk that needs no look at them first: each path is reached when it is added, and the steps of those
// added run together on a few threads. This one leaves no return data: the walk tells what each path gave, in its own
// order.
class OneStepDeletions {
public:
    // True when those that wait are to go before any more is added.
    bool add(const std::string& path, const platform::Judged& judged);

    // For each path in the order added: kSuccess when its item went, kErrPathNotFound when none was there,
    // kErrNotAFile for a folder and kErrStoredPathsSkipped for what the judge refused, which both stay. Empty when the
    // step failed otherwise and deleted nothing: exist and takeAway, which may ask the helper, then decide.
    std::vector<std::optional<KivoStatus>> deleteAll();

private:
    platform::RemovalsUnlessFolders m_removals;
};

// Makes the folder and its missing parents. An existing folder is success; a link to one is not.
KivoStatus makeDirectory(const std::string& path);

// For owner, group and others.
KivoStatus addExecPermissionForFile(const std::string& path);

// A failure leaves `isEmpty` as it was.
KivoStatus directoryIsEmpty(const std::string& path, bool& isEmpty);

// The whole content. This one never asks the helper and leaves no return data.
std::pair<MoroStatus, std::string> readFile(const std::string& path);

}  // namespace CORVANE_KIVO::CFileOperation

/*
 * Builds the paths of well-known folders and makes the two temporary ones on demand:
 * temporaryFolder() has sharedTemporaryFolder() provide the parent, then accepts its own folder
 * only after looking at what lies there.
 */
#include "platform/Folders.h"

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Accounts.h"
#include "platform/Root.h"

namespace platform {

std::string standardFolder(MachineFolder folder) {
    switch (folder) {
    case MachineFolder::Applications:
        return realPath("/Applications");
    case MachineFolder::ApplicationSupport:
        return realPath("/Library/Application Support");
    case MachineFolder::Library:
        return realPath("/Library");
    case MachineFolder::Users:
        return realPath("/Users");
    }
    return {};
}

std::string standardFolder(UserFolder folder) {
    auto home = currentAccount().home;
    switch (folder) {
    case UserFolder::Home:
        return home;
    case UserFolder::ApplicationSupport:
        return home + "/Library/Application Support";
    case UserFolder::Desktop:
        return home + "/Desktop";
    case UserFolder::Documents:
        return home + "/Documents";
    case UserFolder::Downloads:
        return home + "/Downloads";
    case UserFolder::Library:
        return home + "/Library";
    }
    return {};
}

std::string sharedTemporaryFolder() {
    auto folder = realPath("/tmp");
    // The mode is set by a separate chmod because the umask cuts the one given to mkdir. A folder
    // that already exists keeps its mode.
    if (::mkdir(folder.c_str(), S_IRWXU) == 0)
        ::chmod(folder.c_str(), S_ISVTX | ACCESSPERMS);
    return folder;
}

// The system refuses -1 as an id, and setfsuid returns the current one either way, so the call
// reads the id without changing it.
std::string temporaryFolder() {
    // Whom the thread's file acts are for, which a scoped account changes without changing the effective user.
    const auto user = static_cast<uid_t>(::setfsuid(-1));
    const auto folder = sharedTemporaryFolder() + "/kivo-" + std::to_string(user);
    ::mkdir(folder.c_str(), S_IRWXU);

    struct stat facts {};
    // The result of mkdir is not needed, since whatever bears the name is judged here; lstat makes
    // a link fail the folder test.
    if (::lstat(folder.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode) || facts.st_uid != user)
        return {};
    if ((facts.st_mode & ALLPERMS) != S_IRWXU && ::chmod(folder.c_str(), S_IRWXU) != 0)
        return {};
    return folder + '/';
}

}  // namespace platform

#include "files/MachinePlaces.h"

#include <unistd.h>

namespace CORVANE_KIVO::MachinePlaces {

bool mayHoldItems(const struct stat& facts, uid_t tokenOwner) {
    constexpr uid_t kSuperuser = 0;
    const bool isWhosePlace = facts.st_uid == kSuperuser || facts.st_uid == tokenOwner;
    const bool isOwnersAlone = (facts.st_mode & S_IWOTH) == 0 || (facts.st_mode & S_ISVTX) != 0;
    return isWhosePlace && (isOwnersAlone || S_ISLNK(facts.st_mode));
}

bool mayHoldItems(const struct stat& facts, uid_t tokenOwner, bool isRecorded) {
    const bool isCallersOwn = isRecorded && S_ISDIR(facts.st_mode) && facts.st_uid == ::geteuid() &&
                              ((facts.st_mode & S_IWOTH) == 0 || (facts.st_mode & S_ISVTX) != 0);
    return isCallersOwn || mayHoldItems(facts, tokenOwner);
}

bool isOwnItem(const struct stat& item, const struct stat& folder) {
    constexpr uid_t kSuperuser = 0;
    const bool isFoldersOwners = item.st_uid == folder.st_uid && (folder.st_mode & S_IWOTH) == 0;
    return item.st_uid == kSuperuser || item.st_uid == ::geteuid() || isFoldersOwners;
}

}  // namespace CORVANE_KIVO::MachinePlaces

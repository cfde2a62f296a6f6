#include "files/MachinePlaces.h"

#include <unistd.h>

#include "platform/ItemRemoval.h"

namespace CORVANE_KIVO::MachinePlaces {

bool mayHoldItems(const struct stat& facts, uid_t tokenOwner) {
    constexpr uid_t kSuperuser = 0;
    const bool isWhosePlace = facts.st_uid == kSuperuser || facts.st_uid == tokenOwner;
    // A product folder that a group may write is still a place to install into: what the library takes away from it
    // is judged by identity.
    const bool isOwnersAlone = (facts.st_mode & S_IWOTH) == 0 || (facts.st_mode & S_ISVTX) != 0;
    return isWhosePlace && (isOwnersAlone || S_ISLNK(facts.st_mode));
}

bool mayHoldItems(const struct stat& facts, uid_t tokenOwner, bool isRecorded) {
    const bool isCallersOwn =
        isRecorded && S_ISDIR(facts.st_mode) && facts.st_uid == ::geteuid() && !platform::othersMayWrite(facts);
    return isCallersOwn || mayHoldItems(facts, tokenOwner);
}

bool isOwnItem(const struct stat& item, const struct stat& folder) {
    constexpr uid_t kSuperuser = 0;
    // Where another account may add entries, even under the sticky bit, she may have moved in an item of the owner's
    // from elsewhere.
    const bool isFoldersOwners = item.st_uid == folder.st_uid && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    return item.st_uid == kSuperuser || item.st_uid == ::geteuid() || isFoldersOwners;
}

std::function<bool(const struct stat& item, const struct stat& folder)> ownItemRule(bool actsForFolderOwner) {
    if (actsForFolderOwner)
        return isOwnItem;
    return [](const struct stat& item, const struct stat&) { return item.st_uid == 0 || item.st_uid == ::geteuid(); };
}

}  // namespace CORVANE_KIVO::MachinePlaces

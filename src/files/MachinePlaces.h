// Which folders may hold a machine-wide item, which every account runs or reads.
#pragma once

#include <sys/stat.h>

#include <functional>

namespace CORVANE_KIVO::MachinePlaces {

// Whether a folder of these facts, below the folder of a token that `tokenOwner` owns, may hold such an item: it
// belongs to root or to the token folder's owner (a product that an account installed owns its folders), and others
// may not write it but under the sticky bit. A product folder that a group may write stays such a place, since what is
// taken away from it is judged by identity. A folder of the installing account is no exception: what the helper puts
// there for every account she could swap later. A link in its place is judged by its owner alone.
bool mayHoldItems(const struct stat& facts, uid_t tokenOwner);

// The same where the folder may be one that this extension's own install made and recorded (`isRecorded`): a folder
// that is still the calling account's own, and that no other account may write, is hers to update. Another account's
// folder stays refused, recorded or not.
bool mayHoldItems(const struct stat& facts, uid_t tokenOwner, bool isRecorded);

// Whether an item of these facts, in a folder of `folder`'s facts, is the process's to take away: it is root's or the
// calling account's, or it belongs to the folder's owner where no other account may add entries to that folder (an
// account's own folder, where root acts for her). Another account's item, wherever it stands, is not.
bool isOwnItem(const struct stat& item, const struct stat& folder);

// The rule by which a removal judges each item that it takes away (platform::Judged): isOwnItem, or root's and the
// calling account's items alone where the folder's owner is not an account that the call acts for.
std::function<bool(const struct stat& item, const struct stat& folder)> ownItemRule(bool actsForFolderOwner = true);

}  // namespace CORVANE_KIVO::MachinePlaces

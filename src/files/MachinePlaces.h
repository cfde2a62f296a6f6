// Which folders may hold a machine-wide item, which every account runs or reads.
#pragma once

#include <sys/stat.h>

namespace CORVANE_KIVO::MachinePlaces {

// Whether a folder of these facts, below the folder of a token that `tokenOwner` owns, may hold such an item: it
// belongs to root or to the token folder's owner (a product that an account installed owns its folders), and no other
// account may write it but under the sticky bit. A folder of the installing account is no exception: what the helper
// puts there for every account she could swap later. A link in its place is judged by its owner alone.
bool mayHoldItems(const struct stat& facts, uid_t tokenOwner);

}  // namespace CORVANE_KIVO::MachinePlaces

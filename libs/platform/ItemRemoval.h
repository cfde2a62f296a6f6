// The one door for taking an item away or setting it aside. An account that may rename the entries of a folder can put
// another account's tree under any name there at any moment, so nothing is acted on by its name alone: the item is
// opened relative to the held folder without following a link, judged through that descriptor, and a folder is
// emptied through its own descriptor. Only an empty folder or a single file ever goes by name, which is no more than
// any writer of that folder may do herself.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/ItemIdentity.h"

namespace platform {

class Place;

// Whether an account other than the folder's owner may add, rename or remove its entries: the group or others may
// write it (an access list that grants writing to a named user or group shows in the group bits, which then carry its
// mask) and no sticky bit keeps them to their own entries.
bool othersMayWrite(const struct stat& folder);

// What an act may take: the item must be `identity` where that is known, and `rule` must accept it (no rule accepts
// anything). Below a folder each item is judged by the rule alone, against the facts of the folder that holds it.
struct Judged {
    std::optional<ItemIdentity> identity;
    std::function<bool(const struct stat& item, const struct stat& folder)> rule;
};

// Takes away the entry `name` of the open folder `folder`: a link as a link, a file, or a folder with all in it that
// the rule accepts. What the rule refuses stays, and so do the folders that hold it; their paths, each beginning with
// `name`, go to `left`, and the result is Kept (EPERM). Nothing at the name is NotFound; an item at the name that is
// not the judged one fails with ESTALE, and nothing is changed. Where another account may rename the folder's entries,
// she may put her item there only for a moment, so the name is looked at again a few times, and for a folder during a
// few hundredths of a second, before the item there is refused or found not judged. Other failures stop the act where
// it stands.
FileResult takeAway(int folder, const std::string& name, const Judged& judged,
                    std::vector<std::string>* left = nullptr);
// The same with the facts of `folder` known already, for a caller that takes many items from one folder.
FileResult takeAway(int folder, const struct stat& folderFacts, const std::string& name, const Judged& judged,
                    std::vector<std::string>* left = nullptr);
// The same for an item that is no folder; a folder at the name stays as it is (EISDIR).
FileResult takeAwayUnlessFolder(int folder, const struct stat& folderFacts, const std::string& name,
                                const Judged& judged);
// The same at a place, with the whole paths of what stays going to `left`.
FileResult takeAway(const Place& place, const Judged& judged, std::vector<std::string>* left = nullptr);

// Moves the entry `name` of `folder` to `hidden` in `toFolder`, replacing nothing there (Exists), and then judges what
// lies under `hidden` through its own descriptor, against the facts of `folder`. What is not the judged item goes back
// under `name`, again replacing nothing, or else stays under `hidden`, and the act fails with ESTALE.
FileResult setAside(int folder, const std::string& name, int toFolder, const std::string& hidden, const Judged& judged);

}  // namespace platform

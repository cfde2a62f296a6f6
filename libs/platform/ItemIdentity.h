// What tells one item from every other for as long as it lives: a freed inode number is soon given to a new item, often
// in the same folder, so its time of birth goes with it where the file system keeps one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace platform {

struct ItemIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t born = 0;  // nanoseconds since the epoch; 0 where the file system does not tell

    bool operator==(const ItemIdentity&) const = default;
};

// Of the entry `name` of the open folder, which is not followed when it is a link; with an empty name, of the item
// that the descriptor stands for. A failure leaves its reason in errno.
std::optional<ItemIdentity> identityOf(int folder, const char* name = "");

}  // namespace platform

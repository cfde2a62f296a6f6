#include "platform/ItemIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

std::optional<ItemIdentity> identityOf(int folder, const char* name) {
    struct statx facts {};
    const int flags = AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(folder, name, flags, STATX_INO | STATX_BTIME, &facts) != 0)
        return std::nullopt;
    ItemIdentity identity{makedev(facts.stx_dev_major, facts.stx_dev_minor), facts.stx_ino};
    if ((facts.stx_mask & STATX_BTIME) != 0)
        identity.born = facts.stx_btime.tv_sec * 1'000'000'000LL + facts.stx_btime.tv_nsec;
    return identity;
}

}  // namespace platform

// The way from the top of a tree down to the folder that a walk is in, kept on the heap, so that how deep a tree goes
// costs the walk no stack. Only a few of its folders stay open however deep it goes: the last ones, and some on the way
// down, whose spacing grows with the depth. A folder that was let go is opened again from the nearest open one above it
// by the names that the walk went down by, never through a link, and must be the very folder that it was (ESTALE).
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileDescriptor.h"

namespace platform {

class FolderTrail {
public:
    // `top` is open with `access` (O_RDONLY, or O_PATH for a walk that only makes and changes items by their folders'
    // descriptors), as each folder of the trail will be; `top` stays open for the life of the trail.
    explicit FolderTrail(FileDescriptor top, int access = O_RDONLY);

    // Goes down into the folder `name` of the current one, opened with the trail's access and taken only as a folder
    // (ELOOP for a link, ENOTDIR for anything else). False, with errno, leaves the trail where it was.
    bool enter(const std::string& name);
    // Goes back up to the folder above; the top is never left.
    void leave();

    // The current folder, open, and at the start of its listing when it had to be opened again; an invalid
    // descriptor, with errno, when it can no longer be.
    const FileDescriptor& current();
    // 0 at the top.
    size_t depth() const { return m_steps.size() - 1; }
    // The name by which the walk entered the current folder; empty at the top.
    const std::string& name() const { return m_steps.back().name; }

private:
    struct Step {
        std::string name;
        FileDescriptor folder;
        std::pair<dev_t, ino_t> identity;
    };

    // The last ones stay open, and at most so many on the way down besides the top.
    static constexpr size_t kLastOpen = 32;
    static constexpr size_t kMostWayPoints = 32;

    void letGoOfOld();

    std::vector<Step> m_steps;
    int m_access;
    size_t m_spacing = 64;  // of the folders on the way down that stay open
};

}  // namespace platform

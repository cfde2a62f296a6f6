// A folder beside the throw-away root that stands for the rest of the machine.
#pragma once

#include <string>
#include <vector>

namespace support {

// Holds one file ("kept", mode 0640) and is removed with the object. Its name begins with the root's.
class OutsideFolder {
public:
    OutsideFolder();
    ~OutsideFolder();
    OutsideFolder(const OutsideFolder&) = delete;
    OutsideFolder& operator=(const OutsideFolder&) = delete;

    // What is there now: each item's name, type, mode, owner, group and content.
    std::vector<std::string> state() const;

    const std::string path;
    const std::string file;
    // The state as it was made; a test compares state() with it.
    const std::vector<std::string> made;
};

}  // namespace support

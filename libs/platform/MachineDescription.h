// The file below the root that describes the machine; docs/platform.md lists its keys.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The "key = value" lines of the description, as they are when the object is made. A missing file has none.
class MachineDescription {
public:
    static constexpr char kPath[] = "/etc/kivo/machine.conf";

    MachineDescription();

    // The last value given for the key.
    std::string value(const std::string& key, const std::string& fallback = {}) const;

    // Every value given for the key, in the file's order.
    std::vector<std::string> values(const std::string& key) const;

    // What was read, shared by the descriptions made within one DescriptionMemory, so that what is derived from it can
    // be kept as long as it is the same reading.
    std::weak_ptr<const void> reading() const { return m_values; }

private:
    using Values = std::map<std::string, std::vector<std::string>>;

    static std::shared_ptr<const Values> read();

    std::shared_ptr<const Values> m_values;
};

// While one lives on a thread, every description made on that thread is the one that was read first within it, and
// the accounts derived from it are kept with it. The reading is let go when the outermost one ends: one exported call
// or one request of the helper reads the description once, and the next sees a change to the file.
class DescriptionMemory {
public:
    DescriptionMemory();
    DescriptionMemory(const DescriptionMemory&) = delete;
    DescriptionMemory& operator=(const DescriptionMemory&) = delete;
    ~DescriptionMemory();
};

}  // namespace platform

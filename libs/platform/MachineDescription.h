// The file below the root that describes the machine; docs/platform.md lists its keys.
#pragma once

#include <map>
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

private:
    std::map<std::string, std::vector<std::string>> m_values;
};

}  // namespace platform

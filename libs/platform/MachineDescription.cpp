#include "platform/MachineDescription.h"

#include <sstream>

#include <Poco/String.h>

#include "platform/FileDescriptor.h"
#include "platform/Root.h"

namespace platform {

MachineDescription::MachineDescription() {
    std::istringstream lines(readFile(realPath(kPath)).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        const auto key = Poco::trim(line.substr(0, equals));
        if (equals != std::string::npos && !key.starts_with('#'))
            m_values[key].push_back(Poco::trim(line.substr(equals + 1)));
    }
}

std::string MachineDescription::value(const std::string& key, const std::string& fallback) const {
    const auto found = m_values.find(key);
    return found == m_values.end() ? fallback : found->second.back();
}

std::vector<std::string> MachineDescription::values(const std::string& key) const {
    const auto found = m_values.find(key);
    return found == m_values.end() ? std::vector<std::string>() : found->second;
}

}  // namespace platform

#include "platform/MachineDescription.h"

#include <sstream>

#include <Poco/String.h>

#include "platform/FileDescriptor.h"
#include "platform/Root.h"

namespace platform {
namespace {

struct KeptReading {
    int memories = 0;
    std::shared_ptr<const void> values;
};

thread_local KeptReading keptReading;

}  // namespace

std::shared_ptr<const MachineDescription::Values> MachineDescription::read() {
    auto values = std::make_shared<Values>();
    std::istringstream lines(readFile(realPath(kPath)).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        const auto key = Poco::trim(line.substr(0, equals));
        if (equals != std::string::npos && !key.starts_with('#'))
            (*values)[key].push_back(Poco::trim(line.substr(equals + 1)));
    }
    return values;
}

MachineDescription::MachineDescription() {
    if (keptReading.memories == 0) {
        m_values = read();
        return;
    }
    if (!keptReading.values)
        keptReading.values = read();
    m_values = std::static_pointer_cast<const Values>(keptReading.values);
}

std::string MachineDescription::value(const std::string& key, const std::string& fallback) const {
    const auto found = m_values->find(key);
    return found == m_values->end() ? fallback : found->second.back();
}

std::vector<std::string> MachineDescription::values(const std::string& key) const {
    const auto found = m_values->find(key);
    return found == m_values->end() ? std::vector<std::string>() : found->second;
}

DescriptionMemory::DescriptionMemory() {
    ++keptReading.memories;
}

DescriptionMemory::~DescriptionMemory() {
    if (--keptReading.memories == 0)
        keptReading.values.reset();
}

}  // namespace platform

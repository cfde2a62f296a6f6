#include "Places.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/Accounts.h"
#include "platform/Folders.h"
#include "platform/Root.h"

namespace helper {
namespace {

using platform::isWithin;
using platform::MachineFolder;
using platform::standardFolder;

bool isStrictlyBelow(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && isWithin(path, folder);
}

// Below the applications' folder: in a folder of its own, and outside every program bundle.
bool isBesideAProgram(const std::string& path, const std::string& applications) {
    if (!isStrictlyBelow(path, applications))
        return false;
    const std::string_view rest = std::string_view(path).substr(applications.size() + 1);
    size_t components = 0;
    for (size_t start = 0; start <= rest.size();) {
        const auto end = std::min(rest.find('/', start), rest.size());
        const auto component = rest.substr(start, end - start);
        if (component.size() >= 4) {
            std::string ending(component.substr(component.size() - 4));
            std::ranges::transform(ending, ending.begin(), [](unsigned char c) { return std::tolower(c); });
            if (ending == ".app")
                return false;
        }
        components += component.empty() ? 0 : 1;
        start = end + 1;
    }
    return components >= 2;
}

}  // namespace

Places::Places()
    : m_applications(standardFolder(MachineFolder::Applications)),
      m_library(standardFolder(MachineFolder::ApplicationSupport) + "/Corvane/MORO"),
      m_folders{standardFolder(MachineFolder::ApplicationSupport), standardFolder(MachineFolder::Library) + "/Fonts",
                platform::realPath("/system"), standardFolder(MachineFolder::Users) + "/Shared"},
      m_trustFile(standardFolder(MachineFolder::ApplicationSupport) + "/Velmor/VantorPlayerTrust/CorvaneTesmar.cfg"),
      m_pluginLists(standardFolder(MachineFolder::ApplicationSupport) + "/Corvane/HYLO/PluginsInfo/v1/") {
    for (const auto& account : platform::accounts()) {
        if (!account.home.empty())
            m_homes.push_back(account.home);
    }
}

bool Places::holds(const std::string& path) const {
    // A home holds what lies in it, but for a place of the machine inside it, such as the shared folder in a home of
    // "/Users".
    const auto depthOf = [&](const std::vector<std::string>& folders) {
        size_t depth = 0;
        for (const auto& folder : folders) {
            if (isWithin(path, folder))
                depth = std::max(depth, folder.size() + 1);
        }
        return depth;
    };
    if (const auto home = depthOf(m_homes);
        home > 0 && home >= depthOf(m_folders) && home >= depthOf({m_library, m_applications}))
        return false;
    if (isWithin(path, m_library))
        return isWithin(path, m_library + "/ZENTU Store");
    return std::ranges::any_of(m_folders, [&](const std::string& folder) { return isWithin(path, folder); }) ||
           isBesideAProgram(path, m_applications);
}

bool Places::isSharedList(const std::string& path) const {
    if (path == m_trustFile)
        return true;
    const std::string_view name = std::string_view(path).substr(std::min(path.size(), m_pluginLists.size()));
    return path.starts_with(m_pluginLists) && name.size() > 5 && name.ends_with(".json") &&
           name.find('/') == std::string_view::npos;
}

}  // namespace helper

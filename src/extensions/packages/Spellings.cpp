#include "extensions/packages/Spellings.h"

#include <sys/stat.h>

#include <filesystem>

#include "foundation/text/StringUtil.h"

namespace CORVANE_KIVO {

using utils::CStringUtil::toLower;

const std::string& CSpellings::of(const std::string& path) {
    if (const auto known = m_paths.find(path); known != m_paths.end())
        return known->second;

    auto spelled = path;
    if (const auto slash = path.rfind('/'); slash != std::string::npos) {
        const auto& parent = of(path.substr(0, slash));
        const auto folder = parent + '/';
        const auto name = path.substr(slash + 1);
        spelled = folder + name;
        // Below a folder that is not there nothing is, so neither the item nor the folder is looked for.
        const bool isBelowAbsent = m_absent.contains(parent);
        struct stat facts {};
        if (isBelowAbsent || ::lstat(spelled.c_str(), &facts) != 0) {
            const bool isMissing = isBelowAbsent || errno == ENOENT;
            auto& names = isBelowAbsent ? m_folders[folder] : namesIn(folder);
            const auto [known, isNew] = names.try_emplace(toLower(name), name);
            spelled = folder + known->second;
            if (isBelowAbsent || (isMissing && isNew))
                m_absent.insert(spelled);
        }
    }
    return m_paths[path] = std::move(spelled);
}

CSpellings::Texts& CSpellings::namesIn(const std::string& folder) {
    const auto [names, isNew] = m_folders.try_emplace(folder);
    if (isNew) {
        std::error_code error;
        for (std::filesystem::directory_iterator entry(folder, error), end; entry != end; entry.increment(error)) {
            const std::string name = entry->path().filename();
            names->second.try_emplace(toLower(name), name);
        }
    }
    return names->second;
}

}  // namespace CORVANE_KIVO

#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace CORVANE_KIVO {

// Packages come from a disk that ignores letter case. This gives each path the one spelling that it has on this disk,
// or will have. A folder is listed at most once, so an object serves only while the disk does not change.
class CSpellings {
public:
    // Each component as it is written when that exists, else as its folder spells it, else as it was first asked for.
    const std::string& of(const std::string& path);

private:
    using Texts = std::unordered_map<std::string, std::string>;

    Texts& namesIn(const std::string& folder);

    Texts m_paths;
    std::unordered_map<std::string, Texts> m_folders;  // the names in each, under their lower-case forms
    std::unordered_set<std::string> m_absent;          // spelled paths that were found missing, and all below them
};

}  // namespace CORVANE_KIVO

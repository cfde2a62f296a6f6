#pragma once

#include <unordered_set>

namespace CORVANE_KIVO {

// The ids of those files of an extension that other extensions have installed too.
struct SharedFiles {
    std::unordered_set<int> mapped;   // their path rows are still needed
    std::unordered_set<int> enabled;  // one of the others is enabled for some product, so the file itself is needed
};

}  // namespace CORVANE_KIVO

#include "files/HelperFolders.h"

#include <set>

namespace CORVANE_KIVO::HelperFolders {
namespace {

struct Kept {
    int memories = 0;
    std::set<std::string> refused;
    std::set<std::string> helped;
};

thread_local Kept kept;

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

Memory::Memory() {
    ++kept.memories;
}

Memory::~Memory() {
    if (--kept.memories == 0) {
        kept.refused.clear();
        kept.helped.clear();
    }
}

// A folder's path holds no NUL, so the pair cannot be read two ways.
std::string pairOf(const std::string& source, const std::string& destination) {
    return folderOf(source) + '\0' + folderOf(destination);
}

bool noteRefused(const std::string& pair) {
    return kept.memories == 0 || kept.refused.insert(pair).second;
}

void noteHelped(const std::string& pair) {
    if (kept.memories > 0)
        kept.helped.insert(pair);
}

bool isHelped(const std::string& pair) {
    return kept.memories > 0 && kept.helped.contains(pair);
}

}  // namespace CORVANE_KIVO::HelperFolders

#include "support/LogFiles.h"

#include <sys/sem.h>

#include <sstream>

#include "NestoUtils/logging/LogTargetDefault.h"
#include "support/Files.h"

namespace support {
namespace {

std::string levelAndMessageOf(const std::string& line) {
    constexpr std::string_view kSeparator = " | ";
    constexpr size_t kSegmentsBeforeMessage = 10;

    std::vector<std::string> segments;
    size_t start = 0;
    while (segments.size() < kSegmentsBeforeMessage) {
        const auto end = line.find(kSeparator, start);
        if (end == std::string::npos)
            return line;
        segments.push_back(line.substr(start, end - start));
        start = end + kSeparator.size();
    }
    return segments[1] + ' ' + line.substr(start);
}

}  // namespace

std::vector<std::string> logLinesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream text(contentOf(path));
    for (std::string line; std::getline(text, line);)
        lines.push_back(levelAndMessageOf(line));
    return lines;
}

void removeLogLocksBelow(const std::string& folder) {
    for (const auto& name : treeOf(folder)) {
        if (!name.ends_with(".log"))
            continue;
        if (const auto key = ::ftok((folder + '/').append(name).c_str(), nesto::LogTargetDefault::kLockProjectId);
            key != -1)
            ::semctl(::semget(key, 0, 0), 0, IPC_RMID);
    }
}

}  // namespace support

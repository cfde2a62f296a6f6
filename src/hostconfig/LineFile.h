// What the editors of the hosts' one-item-a-line files share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO {

inline constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Tells a failed read from an empty file: taking one for the other would cost the user the other lines.
Result<std::string> readHostFile(const std::string& file);

// A text as its lines. Put together again it is the same, byte for byte.
struct LineFile {
    explicit LineFile(std::string_view text);
    std::string text() const;

    bool hasMark;
    std::vector<std::string> lines;  // each with its "\n", which only the last may lack
};

// Such a path would add lines of its own.
inline bool hasLineBreak(std::string_view path) {
    return path.find_first_of("\r\n") != path.npos;
}

}  // namespace CORVANE_KIVO

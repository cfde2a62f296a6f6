#include "hostconfig/LineFile.h"

#include <algorithm>

namespace CORVANE_KIVO {

LineFile::LineFile(std::string_view text) : hasMark(text.starts_with(kByteOrderMark)) {
    if (hasMark)
        text.remove_prefix(std::string_view(kByteOrderMark).size());
    while (!text.empty()) {
        const auto length = std::min(text.find('\n'), text.size() - 1) + 1;
        lines.emplace_back(text.substr(0, length));
        text.remove_prefix(length);
    }
}

std::string LineFile::text() const {
    std::string text = hasMark ? kByteOrderMark : "";
    for (const auto& line : lines)
        text += line;
    return text;
}

}  // namespace CORVANE_KIVO

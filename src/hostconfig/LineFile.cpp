#include "hostconfig/LineFile.h"

#include <algorithm>

#include "files/FileOperation.h"
#include "files/FileUtils.h"

namespace CORVANE_KIVO {

Result<std::string> readHostFile(const std::string& file) {
    if (auto text = utils::CFileUtils::fileNameToContent(file); !text.empty())
        return {kSuccess, std::move(text)};
    auto [result, text] = CFileOperation::readFile(file);
    return {result.status, std::move(text)};
}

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

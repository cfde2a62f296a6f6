#include "hostconfig/changes/TextChanges.h"

#include <algorithm>
#include <vector>

#include <Poco/DOM/Element.h>
#include <Poco/RegularExpression.h>
#include <Poco/StringTokenizer.h>

#include "files/FileUtils.h"
#include "foundation/ReturnData.h"
#include "foundation/text/StringUtil.h"
#include "hostconfig/LineFile.h"

namespace CORVANE_KIVO {
namespace {

using Texts = std::vector<std::string>;
using utils::CStringUtil::appendStringsWithSeparator;

struct Line {
    std::string text;
    std::string ending = "\n";  // only the last line may have none
};

using Lines = std::vector<Line>;

// A lone "\r" ends a line too, as it does in the older Mac files.
Lines splitLines(std::string_view text) {
    Lines lines;
    while (!text.empty()) {
        const auto length = std::min(text.find_first_of("\r\n"), text.size());
        const auto ending = text.substr(length, text.substr(length).starts_with("\r\n") ? 2 : 1);
        lines.push_back({std::string(text.substr(0, length)), std::string(ending)});
        text.remove_prefix(length + ending.size());
    }
    return lines;
}

// Reads the file, has `edit` change its lines, and writes it.
template <typename Edit>
KivoStatus editLines(const std::string& path, const Edit& edit) {
    const auto [status, content] = readHostFile(path);
    if (status < 0) {
        addReturnData(kReturnSourcePath, path);
        return status;
    }
    std::string text = content.starts_with(kByteOrderMark) ? kByteOrderMark : "";
    auto lines = splitLines(std::string_view(content).substr(text.size()));
    edit(lines);
    for (const auto& line : lines)
        text += line.text + (line.ending.empty() && &line != &lines.back() ? "\n" : line.ending);
    return utils::CFileUtils::writeContentToFile(path, text);
}

Texts split(const std::string& text, const char* separators) {
    const Poco::StringTokenizer parts(text, separators, Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    return {parts.begin(), parts.end()};
}

// The change's own extension counts whatever its characters, or one such as "c++" could never be taken back. So does
// an empty description, or each install would add one more line that no removal takes back.
bool isExtensionsEntry(const std::string& text, const std::string& own, const Poco::RegularExpression& usual) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    const Poco::StringTokenizer extensions(text.substr(0, colon), ",");
    return std::all_of(extensions.begin(), extensions.end(),
                       [&](const auto& one) { return !one.empty() && (one == own || usual.match(one)); });
}

// Has `edit` change the extensions of each line with that description, and drops a line that is left without any.
// False when there was no such line.
template <typename Edit>
bool editExtensions(Lines& lines, const std::string& own, const std::string& description, const Edit& edit) {
    const Poco::RegularExpression usual(R"([\w -]+)");
    bool isDescribed = false;
    Lines edited;
    for (auto& line : lines) {
        if (isExtensionsEntry(line.text, own, usual)) {
            line.ending = "\n";
            if (const auto colon = line.text.find(':'); line.text.substr(colon + 1) == description) {
                isDescribed = true;
                auto extensions = split(line.text.substr(0, colon), ",");
                edit(extensions);
                if (extensions.empty())
                    continue;
                line.text.replace(0, colon, appendStringsWithSeparator(extensions, ","));
            }
        }
        edited.push_back(std::move(line));
    }
    lines = std::move(edited);
    return isDescribed;
}

// Drops every line whose first field is the extension, whatever follows it. The result is the extension's place: the
// index of the first such line or of the first entry that sorts after it.
size_t dropMapping(Lines& lines, const std::string& extension) {
    const Poco::RegularExpression entry(R"([\w?!-]+(?:[\s^]+[\w?!-]+){3})");
    auto place = lines.size();
    Lines kept;
    for (auto& line : lines) {
        const auto fields = split(line.text, " \t\v\f^");
        const bool isOwn = !fields.empty() && fields.front() == extension;
        const bool isEntry = entry.match(line.text);
        if (isOwn || (isEntry && fields.front() > extension))
            place = std::min(place, kept.size());
        if (!isOwn)
            kept.push_back(isEntry ? Line{appendStringsWithSeparator(fields, "\t")} : std::move(line));
    }
    lines = std::move(kept);
    return place;
}

}  // namespace

void CCfgChangeMDExtension::parse(const Poco::XML::Element& change) {
    m_extension = change.getAttribute("extension");
    m_description = change.getAttribute("description");
}

KivoStatus CCfgChangeMDExtension::handleInstallFile(const std::string& path) const {
    if (m_extension.empty())
        return kSuccess;
    const auto add = [&](Texts& extensions) {
        if (std::ranges::find(extensions, m_extension) == extensions.end())
            extensions.push_back(m_extension);
    };
    return editLines(path, [&](Lines& lines) {
        if (!editExtensions(lines, m_extension, m_description, add))
            lines.push_back({m_extension + ':' + m_description});
    });
}

KivoStatus CCfgChangeMDExtension::handleUnInstallFile(const std::string& path) const {
    const auto drop = [&](Texts& extensions) { std::erase(extensions, m_extension); };
    return editLines(path, [&](Lines& lines) { editExtensions(lines, m_extension, m_description, drop); });
}

void CCfgChangeMDExtensionMap::parse(const Poco::XML::Element& change) {
    m_extension = change.getAttribute("extension");
    m_type = change.getAttribute("type");
    m_macCreator = change.getAttribute("mac-creator");
    m_macFileType = change.getAttribute("mac-file-type");
}

KivoStatus CCfgChangeMDExtensionMap::handleInstallFile(const std::string& path) const {
    if (m_extension.empty())
        return kSuccess;
    const Line mapping{m_extension + '\t' + m_macCreator + '\t' + m_macFileType + '\t' + m_type};
    return editLines(path, [&](Lines& lines) {
        const auto place = static_cast<std::ptrdiff_t>(dropMapping(lines, m_extension));
        lines.insert(lines.begin() + place, mapping);
    });
}

KivoStatus CCfgChangeMDExtensionMap::handleUnInstallFile(const std::string& path) const {
    return editLines(path, [&](Lines& lines) { dropMapping(lines, m_extension); });
}

}  // namespace CORVANE_KIVO

#include "hostconfig/changes/TextChanges.h"

#include <algorithm>
#include <vector>

#include <Poco/DOM/Element.h>
#include <Poco/RegularExpression.h>
#include <Poco/StringTokenizer.h>

#include "files/FileUtils.h"
#include "foundation/Log.h"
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

constexpr char kMappingSeparators[] = " \t\v\f^";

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

// Reads the file, has `edit` change its lines, and writes it; for an extension that keeps a record only when that
// changed what a line says, so that its line endings stay too.
template <typename Edit>
KivoStatus editLines(const std::string& path, const FileEntries& entries, const Edit& edit) {
    const auto [status, content] = readHostFile(path);
    if (status < 0) {
        addReturnData(kReturnSourcePath, path);
        return status;
    }
    std::string text = content.starts_with(kByteOrderMark) ? kByteOrderMark : "";
    auto lines = splitLines(std::string_view(content).substr(text.size()));
    const auto textsOf = [](const Lines& all) {
        Texts texts;
        for (const auto& line : all)
            texts.push_back(line.text);
        return texts;
    };
    const auto before = textsOf(lines);
    edit(lines);
    if (entries.isRecorded() && textsOf(lines) == before)
        return kSuccess;
    for (const auto& line : lines)
        text += line.text + (line.ending.empty() && &line != &lines.back() ? "\n" : line.ending);
    return utils::CFileUtils::writeContentToFile(path, text);
}

// A character that would end the line, or split the field that holds it.
bool breaksLine(const std::string& field, const char* separators = "") {
    return field.find_first_of(std::string("\r\n") + separators) != std::string::npos;
}

KivoStatus refuseField(const char* attribute, const std::string& value) {
    return logAndReturn(kErrInvalidPath, "a configuration change's %s cannot stand in its line: \"%s\"", attribute,
                        value.c_str());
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

// The characters of an extension that every change sees as such on a line of others.
bool isUsual(const std::string& extension) {
    static const Poco::RegularExpression usual(R"([\w -]+)");
    return usual.match(extension);
}

// The lines of that description, in order. Each entry line is to end in "\n".
std::vector<Line*> linesDescribing(Lines& lines, const std::string& own, const std::string& description) {
    const Poco::RegularExpression usual(R"([\w -]+)");
    std::vector<Line*> described;
    for (auto& line : lines) {
        if (isExtensionsEntry(line.text, own, usual)) {
            line.ending = "\n";
            if (line.text.substr(line.text.find(':') + 1) == description)
                described.push_back(&line);
        }
    }
    return described;
}

Texts extensionsOf(const Line& line) {
    return split(line.text.substr(0, line.text.find(':')), ",");
}

bool lists(const Line& line, const std::string& extension) {
    const auto extensions = extensionsOf(line);
    return std::ranges::find(extensions, extension) != extensions.end();
}

void setExtensions(Line& line, const Texts& extensions) {
    line.text.replace(0, line.text.find(':'), appendStringsWithSeparator(extensions, ","));
}

std::string firstFieldOf(const std::string& line) {
    const auto fields = split(line, kMappingSeparators);
    return fields.empty() ? "" : fields.front();
}

// Drops every line whose first field is the extension, whatever follows it. The result is the extension's place: the
// index of the first such line or of the first entry that sorts after it.
size_t dropMapping(Lines& lines, const std::string& extension) {
    const Poco::RegularExpression entry(R"([\w?!-]+(?:[\s^]+[\w?!-]+){3})");
    auto place = lines.size();
    Lines kept;
    for (auto& line : lines) {
        const auto fields = split(line.text, kMappingSeparators);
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

KivoStatus CCfgChangeMDExtension::check() const {
    if (const auto status = CCfgChangeMDBase::check(); status < 0)
        return status;
    if (breaksLine(m_extension, ",:"))
        return refuseField("extension", m_extension);
    return breaksLine(m_description) ? refuseField("description", m_description) : kSuccess;
}

// The extension goes to one line only, the first of its description, so that the revert knows which line to take it
// from. A line of that description that lists it already is the host's, or another extension's. One of other
// characters, such as "c++", gets a line of its own: on a line of others, it would hide that line from the changes
// that added them, and from their reverts.
KivoStatus CCfgChangeMDExtension::handleInstallFile(const std::string& path, FileEntries& entries) const {
    if (m_extension.empty())
        return kSuccess;
    return editLines(path, entries, [&](Lines& lines) {
        const auto described = linesDescribing(lines, m_extension, m_description);
        if (std::ranges::any_of(described, [&](const Line* line) { return lists(*line, m_extension); })) {
            entries.found(entry());
            return;
        }
        if (!entries.mayAdd(entry()))
            return;
        if (described.empty() || !isUsual(m_extension)) {
            lines.push_back({entry()});
        } else {
            auto extensions = extensionsOf(*described.front());
            extensions.push_back(m_extension);
            setExtensions(*described.front(), extensions);
        }
        entries.added(entry());
    });
}

// From the line that the install chose: the first of the description that lists the extension. A line that is left
// without any goes.
KivoStatus CCfgChangeMDExtension::handleUnInstallFile(const std::string& path, const FileEntries& entries) const {
    if (!entries.mayRemove(entry()))
        return kSuccess;
    return editLines(path, entries, [&](Lines& lines) {
        const auto described = linesDescribing(lines, m_extension, m_description);
        const auto line = std::ranges::find_if(described, [&](const Line* one) { return lists(*one, m_extension); });
        if (line == described.end())
            return;
        auto extensions = extensionsOf(**line);
        std::erase(extensions, m_extension);
        if (extensions.empty())
            lines.erase(lines.begin() + (*line - lines.data()));
        else
            setExtensions(**line, extensions);
    });
}

void CCfgChangeMDExtensionMap::parse(const Poco::XML::Element& change) {
    m_extension = change.getAttribute("extension");
    m_type = change.getAttribute("type");
    m_macCreator = change.getAttribute("mac-creator");
    m_macFileType = change.getAttribute("mac-file-type");
}

KivoStatus CCfgChangeMDExtensionMap::check() const {
    if (const auto status = CCfgChangeMDBase::check(); status < 0)
        return status;
    const std::pair<const char*, const std::string&> fields[] = {
        {"extension", m_extension}, {"type", m_type}, {"mac-creator", m_macCreator}, {"mac-file-type", m_macFileType}};
    for (const auto& [attribute, value] : fields) {
        if (breaksLine(value, kMappingSeparators))
            return refuseField(attribute, value);
    }
    return kSuccess;
}

KivoStatus CCfgChangeMDExtensionMap::handleInstallFile(const std::string& path, FileEntries& entries) const {
    if (m_extension.empty())
        return kSuccess;
    const Line mapping{m_extension + '\t' + m_macCreator + '\t' + m_macFileType + '\t' + m_type};
    return editLines(path, entries, [&](Lines& lines) {
        if (entries.isRecorded()) {
            if (std::ranges::any_of(lines, [&](const Line& line) { return firstFieldOf(line.text) == m_extension; })) {
                entries.found(m_extension);
                return;
            }
            if (!entries.mayAdd(m_extension))
                return;
        }
        const auto place = static_cast<std::ptrdiff_t>(dropMapping(lines, m_extension));
        lines.insert(lines.begin() + place, mapping);
        entries.added(m_extension);
    });
}

KivoStatus CCfgChangeMDExtensionMap::handleUnInstallFile(const std::string& path, const FileEntries& entries) const {
    if (!entries.mayRemove(m_extension))
        return kSuccess;
    return editLines(path, entries, [&](Lines& lines) { dropMapping(lines, m_extension); });
}

}  // namespace CORVANE_KIVO

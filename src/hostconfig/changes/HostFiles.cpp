/*
 * Keeps the host files of one call in memory between the first edit and the writing. xml() and
 * lines() read a file once and then return the same object, which the changes edit in place and
 * report through edited() or spoilt(). finish() writes the edited files whose text differs, or
 * which must be written anyway, and then closes them all, so pointers from xml() and lines() must
 * not be used after it.
 */
#include "hostconfig/changes/HostFiles.h"

#include <algorithm>
#include <sstream>
#include <string_view>

#include <Poco/DOM/DOMWriter.h>
#include <Poco/XML/XMLWriter.h>

#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "files/HomeOwner.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/ShaHashCalculator.h"
#include "foundation/text/PelloroXml.h"
#include "hostconfig/LineFile.h"
#include "platform/PathWalk.h"
#include "platform/System.h"

namespace CORVANE_KIVO {
namespace {

// Only the root element, and no declaration.
std::string textOf(const xml::Element& root) {
    Poco::XML::DOMWriter writer;
    writer.setNewLine(Poco::XML::XMLWriter::NEWLINE_LF);
    writer.setOptions(Poco::XML::XMLWriter::PRETTY_PRINT);
    std::ostringstream text;
    writer.writeNode(text, &root);
    return text.str();
}

// A lone "\r" ends a line too, as it does in the older Mac files.
std::list<HostFiles::Line> splitLines(std::string_view text) {
    std::list<HostFiles::Line> lines;
    while (!text.empty()) {
        const auto length = std::min(text.find_first_of("\r\n"), text.size());
        // At the end of the text there is no ending to take and substr() gives an empty one.
        // "a\r\nb\rc" becomes "a" with "\r\n", "b" with "\r" and "c" with none.
        const auto ending = text.substr(length, text.substr(length).starts_with("\r\n") ? 2 : 1);
        lines.push_back({std::string(text.substr(0, length)), std::string(ending)});
        text.remove_prefix(length + ending.size());
    }
    return lines;
}

// Kept in place of a large file's text. One that cannot be made is empty.
std::string digestOf(const std::string& text) {
    auto [status, digest] = utils::CSha256HashCalculator().computeSha(text);
    return status.status < 0 ? std::string() : std::move(digest);
}

// A call that was killed while it replaced the file left its draft beside it.
void removeDraftsBeside(const std::string& path) {
    platform::removeDraftsOfEndedProcesses(path.substr(0, path.rfind('/')));
}

bool hasSameTexts(const std::list<HostFiles::Line>& lines, const std::vector<std::string>& texts) {
    return std::ranges::equal(lines, texts, {}, &HostFiles::Line::text);
}

}  // namespace

KivoStatus reportMissingFile(const std::string& path) {
    addReturnData(kReturnSourcePath, path);
    return logAndReturn(kErrPathNotFound, "can not open file: %s", path.c_str());
}

Result<HostFiles::Xml*> HostFiles::xml(const std::string& path, const std::string& key, bool isDialect) {
    // For a file that is already open, `key` and `isDialect` are ignored: those of the first call
    // stand.
    if (const auto open = m_files.find(path); open != m_files.end() && open->second.xml)
        return {kSuccess, open->second.xml.get()};
    const ActingAsHomeOwner asOwner(path);
    if (CFileOperation::exist(path) < 0)
        return {reportMissingFile(path)};
    removeDraftsBeside(path);
    auto file = std::make_unique<Xml>();
    file->isDialect = isDialect;
    const auto text = utils::CFileUtils::fileNameToContent(path);
    file->document = xml::parse(isDialect ? CUtility::convertPelloroXmlToW3C(text) : text, xml::Namespaces::Off);
    file->tree = std::make_unique<xml::Tree>(*file->document->documentElement());
    file->index = std::make_unique<xml::Index>(*file->tree, key);
    // The digest is of the text as write() would produce it, not of the bytes read. Otherwise a
    // file laid out differently from the writer's output would look changed after an edit that
    // altered nothing.
    file->before = digestOf(textOf(*file->document->documentElement()));
    auto* opened = file.get();
    // Entered only now, so that an exception above leaves no half-made file in the map. The object
    // stays where it is on the heap, and `opened` remains valid while other files are added.
    m_files[path].xml = std::move(file);
    m_order.push_back(path);
    return {kSuccess, opened};
}

Result<HostFiles::Lines*> HostFiles::lines(const std::string& path) {
    if (const auto open = m_files.find(path); open != m_files.end() && open->second.lines)
        return {kSuccess, open->second.lines.get()};
    const ActingAsHomeOwner asOwner(path);
    const auto [status, content] = readHostFile(path);
    if (status < 0) {
        addReturnData(kReturnSourcePath, path);
        return {status};
    }
    removeDraftsBeside(path);
    auto file = std::make_unique<Lines>();
    // Split off so that the first line's text does not begin with the mark; write() puts it back
    // in front.
    file->mark = content.starts_with(kByteOrderMark) ? kByteOrderMark : "";
    file->lines = splitLines(std::string_view(content).substr(file->mark.size()));
    for (const auto& line : file->lines)
        file->before.push_back(line.text);
    auto* opened = file.get();
    m_files[path].lines = std::move(file);
    m_order.push_back(path);
    return {kSuccess, opened};
}

void HostFiles::edited(const std::string& path, bool isRecorded, std::optional<KivoStatus> writeFailure) {
    auto& file = m_files.at(path);
    file.isEdited = true;
    // Once set it stays set: a later recorded edit of the same file must not cancel the writing
    // that an unrecorded one asked for.
    file.isWrittenAnyway = file.isWrittenAnyway || !isRecorded;
    // An edit without a status of its own leaves that of an earlier edit in place.
    if (writeFailure)
        file.writeFailure = writeFailure;
}

void HostFiles::spoilt(const std::string& path) {
    if (const auto file = m_files.find(path); file != m_files.end())
        file->second.isSpoilt = true;
}

KivoStatus HostFiles::finish(const std::string& point) {
    auto result = kSuccess;
    int written = 0;
    for (const auto& path : m_order) {
        auto& file = m_files.at(path);
        if (!file.isEdited || file.isSpoilt)
            continue;
        bool isWritten = false;
        if (const auto status = write(path, file, isWritten); status < 0 && result >= 0)
            result = status;
        // The number counts files written, not files edited: if the second of three comes out
        // unchanged, the points are 1 and 2.
        if (isWritten && !point.empty())
            platform::checkpoint((point + std::to_string(++written)).c_str());
    }
    m_files.clear();
    m_order.clear();
    return result;
}

// A file whose content the edits left as it was is not written, so that it keeps its layout and line endings.
KivoStatus HostFiles::write(const std::string& path, File& file, bool& isWritten) const {
    std::string text;
    if (file.xml) {
        file.xml->tree->finish();
        text = textOf(*file.xml->document->documentElement());
        // An empty digest means that none could be made; the file is then written, since nothing
        // shows that it is unchanged.
        if (!file.isWrittenAnyway && !file.xml->before.empty() && digestOf(text) == file.xml->before)
            return kSuccess;
        // Converted after the comparison, because the digest in `before` was taken of the
        // unconverted form.
        if (file.xml->isDialect)
            text = CUtility::convertW3CToPelloroXml(text);
    } else {
        const auto& lines = file.lines->lines;
        if (!file.isWrittenAnyway && hasSameTexts(lines, file.lines->before))
            return kSuccess;
        text = file.lines->mark;
        // A line that was last and had no ending may have got a successor. "a" without an ending,
        // followed by a new "b", is written as "a\nb\n" and not as "ab\n".
        for (auto line = lines.begin(); line != lines.end(); ++line)
            text += line->text + (line->ending.empty() && std::next(line) != lines.end() ? "\n" : line->ending);
    }
    const ActingAsHomeOwner asOwner(path);
    const auto status = utils::CFileUtils::writeContentToFile(path, text);
    isWritten = status >= 0;
    if (status >= 0 || !file.writeFailure)
        return status;
    // The path is added here only when the status is replaced by the edit's own.
    addReturnData(kReturnSourcePath, path);
    return *file.writeFailure;
}

}  // namespace CORVANE_KIVO

#include "hostconfig/changes/CfgChangeMDDocumenttype.h"

#include <algorithm>
#include <sstream>

#include <Poco/DOM/DOMWriter.h>
#include <Poco/Exception.h>
#include <Poco/XML/XMLWriter.h>

#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/text/PelloroXml.h"

namespace CORVANE_KIVO {
namespace {

std::string textOf(const xml::Element& root) {
    Poco::XML::DOMWriter writer;
    writer.setNewLine(Poco::XML::XMLWriter::NEWLINE_LF);
    writer.setOptions(Poco::XML::XMLWriter::PRETTY_PRINT);
    std::ostringstream text;
    writer.writeNode(text, &root);
    return text.str();
}

}  // namespace

void CCfgChangeMDDocumenttype::parse(const xml::Element& change) {
    CCfgChangeMDBase::parse(change);
    m_changeDocument.assign(change.ownerDocument(), true);
    m_xmlElements = xml::childElements(change);
}

KivoStatus CCfgChangeMDDocumenttype::handleInstallFile(const std::string& path, FileEntries& entries) const {
    return editFile("CCfgChangeMDDocumenttype::handleInstallFile", path, entries, [&](xml::Index& index) {
        insertElements(index, index.root(), nullptr, entries);
        return kWrite;
    });
}

KivoStatus CCfgChangeMDDocumenttype::handleUnInstallFile(const std::string& path, const FileEntries& entries) const {
    return editFile("CCfgChangeMDDocumenttype::handleUnInstallFile", path, entries, [&](xml::Index& index) {
        // Front to back, so that an element that goes takes what lies inside it out of the index.
        std::vector<std::pair<xml::Index::Found, const xml::Element*>> found;
        for (const auto* element : m_xmlElements) {
            if (const auto one = index.locate(element->getAttribute(xml::kId)); one.element)
                found.emplace_back(one, element);
        }
        std::ranges::stable_sort(found, {}, [](const auto& pair) { return pair.first.position; });
        xml::Removal removal(index);
        for (const auto& [one, element] : found) {
            if (index.find(element->getAttribute(xml::kId)) != one.element)
                continue;
            if (entries.isRecorded()) {
                xml::takeBackRecorded(*one.element, *element, entries, spaceOfNew(), removal);
            } else {
                xml::removeTextAfter(*one.element, removal);
                xml::splitTree(*one.element, *element, removal);
            }
        }
        removal.finish();
        return kWrite;
    });
}

KivoStatus CCfgChangeMDDocumenttype::editFile(const char* operation, const std::string& path,
                                              const FileEntries& entries, const Edit& edit,
                                              std::optional<KivoStatus> writeFailure) const try {
    if (CFileOperation::exist(path) < 0)
        return reportMissingFile(path);

    // Only the animation application writes plain XML.
    const bool isDialect = type() != CfgType::ToolPanel;
    auto text = utils::CFileUtils::fileNameToContent(path);
    const auto document = xml::parse(isDialect ? CUtility::convertPelloroXmlToW3C(text) : text, xml::Namespaces::Off);
    const auto before = entries.isRecorded() ? textOf(*document->documentElement()) : std::string();
    xml::Index index(*document->documentElement(), keyOf());
    if (const auto status = edit(index))
        return *status;

    text = textOf(*document->documentElement());
    if (entries.isRecorded() && text == before)
        return kSuccess;
    const auto status =
        utils::CFileUtils::writeContentToFile(path, isDialect ? CUtility::convertW3CToPelloroXml(text) : text);
    if (status >= 0 || !writeFailure)
        return status;
    addReturnData(kReturnSourcePath, path);
    return *writeFailure;
} catch (const Poco::Exception& exception) {
    addReturnData(kReturnSourcePath, path);
    return logAndReturn(kErrXmlParseFailed, "%s: parse error in file: %s, Poco::Exception : %s", operation,
                        path.c_str(), exception.displayText().c_str());
}

void CCfgChangeMDDocumenttype::insertElements(xml::Index& index, Poco::XML::Node& parent, Poco::XML::Node* reference,
                                              FileEntries& entries) const {
    xml::Insertion insertion(index, parent, reference);
    for (const auto* element : m_xmlElements) {
        const auto& id = element->getAttribute(xml::kId);
        if (auto* found = index.find(id)) {
            entries.found(id);
            if (entries.isRecorded())
                xml::mergeRecorded(*found, *element, entries, index);
            else
                xml::mergeTree(*found, *element, index);
        } else if (entries.mayAdd(id)) {
            insertion.add(*element);
            if (!id.empty())
                entries.added(id);
        }
    }
    insertion.finish();
}

KivoStatus CCfgChangeMDDocumenttype::reportMissingEntry(const std::string& path, const std::string& entry) {
    addReturnData(kReturnSourcePath, path);
    addReturnData(kReturnToken, entry);
    return kErrEntryNotFound;
}

}  // namespace CORVANE_KIVO

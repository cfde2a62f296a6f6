#include "hostconfig/changes/CfgChangeMDDocumenttype.h"

#include <algorithm>

#include <Poco/AutoPtr.h>
#include <Poco/DOM/NodeAppender.h>
#include <Poco/Exception.h>

#include "foundation/Log.h"
#include "foundation/ReturnData.h"

namespace CORVANE_KIVO {
namespace {

// How many children the document may keep in its pool of those that it gave up.
constexpr size_t kPoolSize = 4096;

// Only the elements of a change are read, never what lies between them. That goes, since the document would hold it
// for as long as the change lives: a large change has a text between each two of its elements. The document keeps
// what its nodes give up in a pool, which is emptied as it goes, and the elements go back in their order.
void keepOnlyElements(const std::vector<xml::Element*>& elements) {
    if (elements.empty())
        return;
    auto& change = static_cast<xml::Element&>(*elements.front()->parentNode());
    std::vector<Poco::AutoPtr<xml::Node>> kept;
    kept.reserve(elements.size());
    for (auto* element : elements)
        kept.emplace_back(element, true);
    auto& pool = change.ownerDocument()->autoReleasePool();
    for (size_t count = 1; auto* child = change.firstChild(); ++count) {
        change.removeChild(child);
        if (count % kPoolSize == 0)
            pool.release();
    }
    pool.release();
    Poco::XML::NodeAppender appender(&change);
    for (auto& element : kept)
        appender.appendChild(element.get());
}

}  // namespace

void CCfgChangeMDDocumenttype::parse(const xml::Element& change) {
    CCfgChangeMDBase::parse(change);
    m_changeDocument.assign(change.ownerDocument(), true);
    m_xmlElements = xml::childElements(change);
    keepOnlyElements(m_xmlElements);
}

KivoStatus CCfgChangeMDDocumenttype::handleInstallFile(const std::string& path, FileEntries& entries,
                                                       HostFiles& files) const {
    return editFile("CCfgChangeMDDocumenttype::handleInstallFile", path, files, entries, [&](xml::Index& index) {
        insertElements(index, index.root(), nullptr, entries);
        return kWrite;
    });
}

KivoStatus CCfgChangeMDDocumenttype::handleUnInstallFile(const std::string& path, const FileEntries& entries,
                                                         HostFiles& files) const {
    const auto takeBack = [&](xml::Index& index) {
        for (auto at = m_xmlElements.size(); at-- > 0;) {
            const auto* element = m_xmlElements[at];
            const auto key = xml::findAttribute(*element, xml::kId);
            if (!key)
                continue;
            auto side = sideOfNew();
            xml::Element* found = nullptr;
            const auto where = entries.addedWhere(*key);
            if (where) {
                found = index.findAdded(*key, where->place, where->neighbours, [&](const xml::Element& candidate) {
                    return xml::hasSameTag(candidate, *element);
                });
                side = xml::Side::of(where->side);
            } else {
                // Merged into an element that the file had, which the install found as the first of its id; or named
                // by a record of an earlier version, which kept no place and took back that first one too.
                found = index.findNamed(*key);
            }
            if (found)
                xml::takeBackRecorded(*found, *element, entries, side, index, files.namers(path),
                                      where ? std::optional(where->place) : std::nullopt);
        }
    };
    // Front to back, so that an element that goes takes what lies inside it out of the index.
    const auto takeBackWhole = [&](xml::Index& index) {
        std::vector<std::pair<xml::Index::Found, const xml::Element*>> found;
        for (const auto* element : m_xmlElements) {
            if (const auto one = index.locate(element->getAttribute(xml::kId)); one.element)
                found.emplace_back(one, element);
        }
        std::ranges::stable_sort(found, {}, [](const auto& pair) { return pair.first.position; });
        for (const auto& [one, element] : found) {
            if (index.find(element->getAttribute(xml::kId)) != one.element)
                continue;
            xml::removeTextAfter(index.tree(), *one.element);
            xml::splitTree(*one.element, *element, index.tree());
        }
    };
    return editFile("CCfgChangeMDDocumenttype::handleUnInstallFile", path, files, entries, [&](xml::Index& index) {
        if (entries.isRecorded())
            takeBack(index);
        else
            takeBackWhole(index);
        return kWrite;
    });
}

void CCfgChangeMDDocumenttype::name(HostFiles::Namers& namers) const {
    for (const auto* element : m_xmlElements) {
        for (const auto* node : xml::elementsBelow(*element)) {
            if (node->hasAttribute(xml::kId))
                namers.add(node->getAttribute(xml::kId), node);
        }
    }
}

KivoStatus CCfgChangeMDDocumenttype::editFile(const char* operation, const std::string& path, HostFiles& files,
                                              const FileEntries& entries, const Edit& edit,
                                              std::optional<KivoStatus> writeFailure) const try {
    // Only the animation application writes plain XML.
    const auto opened = files.xml(path, keyOf(), type() != CfgType::ToolPanel);
    if (opened.failed())
        return opened.status;
    if (const auto status = edit(*opened.value->index))
        return *status;
    files.edited(path, entries.isRecorded(), writeFailure);
    return kSuccess;
} catch (const Poco::Exception& exception) {
    files.spoilt(path);
    addReturnData(kReturnSourcePath, path);
    return logAndReturn(kErrXmlParseFailed, "%s: parse error in file: %s, Poco::Exception : %s", operation,
                        path.c_str(), exception.displayText().c_str());
}

void CCfgChangeMDDocumenttype::insertElements(xml::Index& index, Poco::XML::Node& parent, Poco::XML::Node* reference,
                                              FileEntries& entries) const {
    const auto place = xml::placeOf(parent, xml::kId);
    for (const auto* element : m_xmlElements) {
        const auto key = entries.isRecorded() ? xml::findAttribute(*element, xml::kId) : std::nullopt;
        const auto& id = element->getAttribute(xml::kId);
        if (auto* found = key ? index.findNamed(*key) : index.find(id)) {
            if (key) {
                entries.foundElement(*key, xml::placeOf(*index.tree().parent(*found), xml::kId), sideOfNew().code());
                xml::mergeRecorded(*found, *element, entries, index);
            } else {
                xml::mergeTree(*found, *element, index);
            }
        } else if (key || entries.mayAddUnnamed()) {
            xml::Side side;
            auto* copy = xml::insertCopy(*element, parent, reference, index, &side);
            reference = copy;
            if (key) {
                entries.addedElement(*key, place, side.code(), xml::neighboursOf(index.tree(), *copy, xml::kId));
                xml::recordInside(*element, entries);
            }
        }
    }
}

KivoStatus CCfgChangeMDDocumenttype::reportMissingEntry(const std::string& path, const std::string& entry) {
    addReturnData(kReturnSourcePath, path);
    addReturnData(kReturnToken, entry);
    return kErrEntryNotFound;
}

}  // namespace CORVANE_KIVO

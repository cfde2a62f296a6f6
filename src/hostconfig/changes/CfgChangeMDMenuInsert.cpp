#include "hostconfig/changes/CfgChangeMDMenuInsert.h"

namespace CORVANE_KIVO {
namespace {

// A later one wins.
constexpr std::pair<const char*, InsertPosition> kPositionAttributes[] = {
    {"appendTo", InsertPosition::appendTo},
    {"insertAfter", InsertPosition::insertAfter},
    {"insertBefore", InsertPosition::insertBefore},
    {"prependTo", InsertPosition::prependTo},
};

// The next element if that is a separator, else the anchor itself.
Poco::XML::Node& skipSeparator(Poco::XML::Node& anchor) {
    auto* next = anchor.nextSibling();
    while (next && next->nodeType() != Poco::XML::Node::ELEMENT_NODE)
        next = next->nextSibling();
    return next && next->nodeName() == "separator" ? *next : anchor;
}

}  // namespace

void CCfgChangeMDMenuInsert::parse(const xml::Element& change) {
    CCfgChangeMDDocumenttype::parse(change);
    const auto readPosition = [&](const char* attribute, InsertPosition position) {
        if (auto target = change.getAttribute(attribute); !target.empty()) {
            m_position = position;
            m_positionTarget = std::move(target);
        }
    };
    for (const auto& [attribute, position] : kPositionAttributes)
        readPosition(attribute, position);
    m_skipSeparator = change.getAttribute("skipSeparator") == "true";

    if (type() == CfgType::Shortcut)
        readPosition("list_Id", InsertPosition::appendTo);
    else if (type() == CfgType::InsertBarItem)
        m_container = change.getAttribute("category");
    else if (type() == CfgType::ToolbarItem)
        m_container = change.getAttribute("toolbar");
}

HostFile CCfgChangeMDMenuInsert::hostFile() const {
    auto file = hostFileOf(type());
    if (!m_toolbarFile.empty())
        file.name = m_toolbarFile;
    return file;
}

KivoStatus CCfgChangeMDMenuInsert::handleInstallFile(const std::string& path, FileEntries& entries) const {
    const auto insert = [&](xml::Index& index) -> std::optional<KivoStatus> {
        if (auto* anchor = index.find(m_positionTarget))
            insertAt(index, *anchor, m_position, entries);
        else if (auto* container = index.find(m_container))
            insertAt(index, *container, InsertPosition::appendTo, entries);
        else
            return reportMissingEntry(path, m_positionTarget);
        return kWrite;
    };
    return editFile("CCfgChangeMDMenuInsert::handleInstallFile", path, entries, insert);
}

void CCfgChangeMDMenuInsert::insertAt(xml::Index& index, xml::Element& anchor, InsertPosition position,
                                      FileEntries& entries) const {
    switch (position) {
    case InsertPosition::insertBefore:
        return insertElements(index, *anchor.parentNode(), &anchor, entries);
    case InsertPosition::insertAfter:
        return insertElements(index, *anchor.parentNode(),
                              m_skipSeparator ? skipSeparator(anchor).nextSibling() : anchor.nextSibling(), entries);
    case InsertPosition::appendTo:
        return insertElements(index, anchor, nullptr, entries);
    case InsertPosition::prependTo:
        return insertElements(index, anchor, anchor.firstChild(), entries);
    }
}

// An item that went into a category or toolbar for want of its anchor went in at the end.
xml::Space CCfgChangeMDMenuInsert::spaceOfNew() const {
    const bool followsNeighbour = m_position == InsertPosition::insertAfter || m_position == InsertPosition::prependTo;
    return followsNeighbour ? xml::Space::Before : xml::Space::After;
}

HostFile CCfgChangeMDDataSourceChange::hostFile() const {
    auto file = hostFileOf(type());
    file.folder += '/' + m_serverModelFolder;
    return file;
}

}  // namespace CORVANE_KIVO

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
Poco::XML::Node& skipSeparator(const xml::Tree& tree, Poco::XML::Node& anchor) {
    auto* next = tree.next(anchor);
    while (next && next->nodeType() != Poco::XML::Node::ELEMENT_NODE)
        next = tree.next(*next);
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

KivoStatus CCfgChangeMDMenuInsert::handleInstallFile(const std::string& path, FileEntries& entries,
                                                     HostFiles& files) const {
    const auto insert = [&](xml::Index& index) -> std::optional<KivoStatus> {
        if (auto* anchor = index.find(m_positionTarget))
            insertAt(index, *anchor, m_position, entries);
        else if (auto* container = index.find(m_container))
            insertAt(index, *container, InsertPosition::appendTo, entries);
        else
            return reportMissingEntry(path, m_positionTarget);
        return kWrite;
    };
    return editFile("CCfgChangeMDMenuInsert::handleInstallFile", path, files, entries, insert);
}

void CCfgChangeMDMenuInsert::insertAt(xml::Index& index, xml::Element& anchor, InsertPosition position,
                                      FileEntries& entries) const {
    auto& tree = index.tree();
    switch (position) {
    case InsertPosition::insertBefore:
        return insertElements(index, *tree.parent(anchor), &anchor, entries);
    case InsertPosition::insertAfter:
        return insertElements(index, *tree.parent(anchor),
                              tree.next(m_skipSeparator ? skipSeparator(tree, anchor) : anchor), entries);
    case InsertPosition::appendTo:
        return insertElements(index, anchor, nullptr, entries);
    case InsertPosition::prependTo:
        return insertElements(index, anchor, tree.first(anchor), entries);
    }
}

// For a record that keeps no side. An item that went into a category or toolbar for want of its anchor went in at the
// end, which such a record does not tell.
xml::Side CCfgChangeMDMenuInsert::sideOfNew() const {
    const bool followsNeighbour = m_position == InsertPosition::insertAfter || m_position == InsertPosition::prependTo;
    return {followsNeighbour, !followsNeighbour};
}

HostFile CCfgChangeMDDataSourceChange::hostFile() const {
    auto file = hostFileOf(type());
    file.folder += '/' + m_serverModelFolder;
    return file;
}

}  // namespace CORVANE_KIVO

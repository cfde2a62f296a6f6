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

KivoStatus CCfgChangeMDMenuInsert::handleInstallFile(const std::string& path) const {
    const auto insert = [&](xml::Element& root) -> std::optional<KivoStatus> {
        if (auto* anchor = xml::findElement(m_positionTarget, root))
            insertAt(root, *anchor, m_position);
        else if (auto* container = xml::findElement(m_container, root))
            insertAt(root, *container, InsertPosition::appendTo);
        else
            return reportMissingEntry(path, m_positionTarget);
        return kWrite;
    };
    return editFile("CCfgChangeMDMenuInsert::handleInstallFile", path, insert);
}

void CCfgChangeMDMenuInsert::insertAt(xml::Element& root, xml::Element& anchor, InsertPosition position) const {
    switch (position) {
    case InsertPosition::insertBefore:
        return insertElements(root, *anchor.parentNode(), &anchor);
    case InsertPosition::insertAfter:
        return insertElements(root, *anchor.parentNode(),
                              m_skipSeparator ? skipSeparator(anchor).nextSibling() : anchor.nextSibling());
    case InsertPosition::appendTo:
        return insertElements(root, anchor, nullptr);
    case InsertPosition::prependTo:
        return insertElements(root, anchor, anchor.firstChild());
    }
}

HostFile CCfgChangeMDDataSourceChange::hostFile() const {
    auto file = hostFileOf(type());
    file.folder += '/' + m_serverModelFolder;
    return file;
}

}  // namespace CORVANE_KIVO

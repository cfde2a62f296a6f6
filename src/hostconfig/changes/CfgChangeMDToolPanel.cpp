#include "hostconfig/changes/CfgChangeMDToolPanel.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "files/FileUtils.h"
#include "foundation/text/Numbers.h"
#include "platform/FileSystem.h"

namespace CORVANE_KIVO {
namespace {

constexpr char kTool[] = "tool";
constexpr char kName[] = "name";
constexpr char kTokenInstallFolder[] = "$InstallFolder";

// Null when there is none at that index.
xml::Element* toolAt(const xml::Element& parent, int index) {
    const auto tools = xml::childElements(parent, kTool);
    return index >= 0 && index < std::ssize(tools) ? tools[static_cast<size_t>(index)] : nullptr;
}

// A group without a name stays without one.
void setName(xml::Element& element, const std::optional<std::string>& name) {
    if (name)
        element.setAttribute(kName, *name);
    else
        element.removeAttribute(kName);
}

void swapNames(xml::Element& group, xml::Element& tool) {
    const auto groupName = xml::findAttribute(group, kName);
    setName(group, xml::findAttribute(tool, kName));
    setName(tool, groupName);
}

// A group that shows the tool stays, and shows its next one. A group that held only the tool is left as empty as it
// was, without the line breaks that the writer gave the tool.
void removeTool(const xml::Element& root, xml::Element* tool) {
    if (auto* next = tool->parentNode() == &root ? toolAt(*tool, 0) : nullptr) {
        swapNames(*tool, *next);
        tool = next;
    }
    auto& parent = *tool->parentNode();
    xml::removeTextAfter(*tool);
    parent.removeChild(tool);
    if (!xml::childElements(parent).empty())
        return;
    std::vector<Poco::XML::Node*> blanks;
    for (auto* child = parent.firstChild(); child; child = child->nextSibling()) {
        if (child->nodeType() != Poco::XML::Node::TEXT_NODE ||
            child->nodeValue().find_first_not_of(" \t\r\n") != std::string::npos)
            return;
        blanks.push_back(child);
    }
    for (auto* blank : blanks)
        parent.removeChild(blank);
}

}  // namespace

void CCfgChangeMDToolPanel::parse(const xml::Element& change) {
    // The language only: a tool change keeps no elements of its own.
    CCfgChangeMDBase::parse(change);  // NOLINT(bugprone-parent-virtual-call)
    m_toolName = change.getAttribute(kName);
    CUtility::convertFromString(m_toolPosition, change.getAttribute("position"));
    CUtility::convertFromString(m_toolDepth, change.getAttribute("depth"));
}

KivoStatus CCfgChangeMDToolPanel::handleInstallFile(const std::string& path, FileEntries& entries) const {
    const auto add = [&](xml::Index& index) -> std::optional<KivoStatus> {
        const auto& root = index.root();
        if (m_toolName.empty())
            return kSuccess;
        if (index.find(m_toolName)) {
            entries.found(m_toolName);
            return kSuccess;
        }
        if (!entries.mayAdd(m_toolName))
            return kSuccess;
        const auto groups = xml::childElements(root, kTool);
        if (groups.empty())
            return reportMissingEntry(path, m_toolName);
        auto* group = toolAt(root, m_toolPosition);
        addTo(group ? *group : *groups.back());
        entries.added(m_toolName);
        return kWrite;
    };
    return editFile("CCfgChangeMDToolPanel::handleInstallFile", path, entries, add);
}

KivoStatus CCfgChangeMDToolPanel::handleUnInstallFile(const std::string& path, const FileEntries& entries) const {
    const auto remove = [&](xml::Index& index) -> std::optional<KivoStatus> {
        auto* tool = index.find(m_toolName);
        if (!tool || !entries.mayRemove(m_toolName))
            return kSuccess;
        removeTool(index.root(), tool);
        return kWrite;
    };
    return editFile("CCfgChangeMDToolPanel::handleUnInstallFile", path, entries, remove, kErrAccessDenied);
}

// The application's bundle has the name of the folder that it lies in.
std::string CCfgChangeMDToolPanel::getSourceFilePath(const CProduct& product) const {
    std::string folder;
    product.getTokenValue(kTokenInstallFolder, folder);
    const auto bundle = utils::CFileUtils::getFileName(folder) + ".app";
    return platform::resolveIgnoringCase(folder, bundle + "/Contents/Common/First Run/" + hostFile().shippedPath());
}

void CCfgChangeMDToolPanel::addTo(xml::Element& group) const {
    Poco::AutoPtr<xml::Element> tool = group.ownerDocument()->createElement(kTool);
    tool->setAttribute(kName, m_toolName);
    if (m_toolDepth == 0)
        swapNames(group, *tool);
    group.insertBefore(tool, toolAt(group, m_toolDepth > 0 ? m_toolDepth - 1 : m_toolDepth));
}

}  // namespace CORVANE_KIVO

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
xml::Element* toolAt(const xml::Tree& tree, const xml::Element& parent, int index) {
    const auto tools = tree.elements(parent, kTool);
    return index >= 0 && index < std::ssize(tools) ? tools[static_cast<size_t>(index)] : nullptr;
}

// A group without a name stays without one.
void setName(xml::Element& element, const std::optional<std::string>& name) {
    if (name)
        element.setAttribute(kName, *name);
    else
        element.removeAttribute(kName);
}

void swapNames(xml::Index& index, xml::Element& group, xml::Element& tool) {
    const auto groupName = xml::findAttribute(group, kName);
    setName(group, xml::findAttribute(tool, kName));
    setName(tool, groupName);
    index.addRenamed(group);
    index.addRenamed(tool);
}

// A group that shows the tool stays, and shows its next one. Without the side where the tool went in, a group that
// held only the tool is left as empty as it was, without the line breaks that the writer gave the tool.
void removeTool(xml::Index& index, xml::Element* tool, std::optional<xml::Side> side) {
    auto& tree = index.tree();
    if (auto* next = tree.parent(*tool) == &index.root() ? toolAt(tree, *tool, 0) : nullptr) {
        swapNames(index, *tool, *next);
        tool = next;
    }
    auto& parent = *tree.parent(*tool);
    xml::takeOut(tree, *tool, side.value_or(xml::Side{false, true}));
    if (side || !tree.elements(parent).empty())
        return;
    auto* first = tree.first(parent);
    for (auto* child = first; child; child = tree.next(*child)) {
        if (child->nodeType() != Poco::XML::Node::TEXT_NODE ||
            child->nodeValue().find_first_not_of(" \t\r\n") != std::string::npos)
            return;
    }
    if (first)
        tree.remove(*first, *tree.last(parent));
}

}  // namespace

void CCfgChangeMDToolPanel::parse(const xml::Element& change) {
    // The language only: a tool change keeps no elements of its own.
    CCfgChangeMDBase::parse(change);  // NOLINT(bugprone-parent-virtual-call)
    m_toolName = change.getAttribute(kName);
    CUtility::convertFromString(m_toolPosition, change.getAttribute("position"));
    CUtility::convertFromString(m_toolDepth, change.getAttribute("depth"));
}

KivoStatus CCfgChangeMDToolPanel::handleInstallFile(const std::string& path, FileEntries& entries,
                                                    HostFiles& files) const {
    const auto add = [&](xml::Index& index) -> std::optional<KivoStatus> {
        auto& tree = index.tree();
        auto& root = index.root();
        if (m_toolName.empty())
            return kSuccess;
        if (auto* found = index.find(m_toolName)) {
            entries.foundElement(m_toolName, xml::placeOf(*tree.parent(*found), kName), 'a');
            return kSuccess;
        }
        if (!entries.mayAdd(m_toolName))
            return kSuccess;
        const auto groups = tree.elements(root, kTool);
        if (groups.empty())
            return reportMissingEntry(path, m_toolName);
        auto* group = toolAt(tree, root, m_toolPosition);
        auto& into = group ? *group : *groups.back();
        const auto side = addTo(index, into);
        entries.addedElement(m_toolName, xml::placeOf(m_toolDepth == 0 ? root : into, kName), side.code());
        return kWrite;
    };
    return editFile("CCfgChangeMDToolPanel::handleInstallFile", path, files, entries, add);
}

KivoStatus CCfgChangeMDToolPanel::handleUnInstallFile(const std::string& path, const FileEntries& entries,
                                                      HostFiles& files) const {
    const auto remove = [&](xml::Index& index) -> std::optional<KivoStatus> {
        const auto where = entries.addedWhere(m_toolName);
        const auto isTool = [](const xml::Element& element) { return element.nodeName() == kTool; };
        auto* tool =
            where ? index.findAdded(m_toolName, where->place, where->neighbours, isTool) : index.find(m_toolName);
        const auto* namer = files.namers(path).firstOf(m_toolName);
        if (!tool ||
            !entries.mayRemoveElement(m_toolName,
                                      where ? where->place : xml::placeOf(*index.tree().parent(*tool), kName)) ||
            (namer && namer != this))
            return kSuccess;
        removeTool(index, tool, where ? std::optional(xml::Side::of(where->side)) : std::nullopt);
        return kWrite;
    };
    return editFile("CCfgChangeMDToolPanel::handleUnInstallFile", path, files, entries, remove, kErrAccessDenied);
}

// The application's bundle has the name of the folder that it lies in.
std::string CCfgChangeMDToolPanel::getSourceFilePath(const CProduct& product) const {
    std::string folder;
    product.getTokenValue(kTokenInstallFolder, folder);
    const auto bundle = utils::CFileUtils::getFileName(folder) + ".app";
    return platform::resolveIgnoringCase(folder, bundle + "/Contents/Common/First Run/" + hostFile().shippedPath());
}

xml::Side CCfgChangeMDToolPanel::addTo(xml::Index& index, xml::Element& group) const {
    auto& tree = index.tree();
    Poco::AutoPtr<xml::Element> tool = group.ownerDocument()->createElement(kTool);
    tool->setAttribute(kName, m_toolName);
    const auto side = tree.insert(group, toolAt(tree, group, m_toolDepth > 0 ? m_toolDepth - 1 : m_toolDepth), {tool});
    if (m_toolDepth == 0)
        swapNames(index, group, *tool);
    else
        index.add(*tool);
    return side;
}

}  // namespace CORVANE_KIVO

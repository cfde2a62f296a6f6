/*
 * Turns the XML of an extension's changes into a list of change objects, then applies that list or
 * takes it back. parse() looks at two levels of elements; the container's name and the element's
 * name together pick a type, and the type picks the class. install() and unInstall() give all
 * their changes one HostFiles, so the edits gather in memory and reach the disk in its finish().
 */
#include "hostconfig/changes/ExtConfigurationChange.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <string_view>

#include <Poco/Exception.h>

#include "analytics/GlimroWrapper.h"
#include "foundation/Log.h"
#include "foundation/text/PelloroXml.h"
#include "foundation/text/Texts.h"
#include "hostconfig/changes/CfgChangeMDMenuInsert.h"
#include "hostconfig/changes/CfgChangeMDToolPanel.h"
#include "hostconfig/changes/HostRecord.h"
#include "hostconfig/changes/TextChanges.h"

namespace CORVANE_KIVO {
namespace {

// Where a kill may stop a test after each host file written.
constexpr char kAddedPoint[] = "host-file-added-";
constexpr char kTakenBackPoint[] = "host-file-taken-back-";

// Stands for the root, whose own name does not matter.
constexpr char kTopLevel[] = "";

struct ChangeElement {
    std::string_view container;
    std::string_view name;
    CfgType type;
};

// The name alone is not enough: "menu-insert" is a Menu change at the top level but a DataSource
// change within "data-source-changes".
constexpr ChangeElement kChangeElements[] = {
    {kTopLevel, "menu-insert", CfgType::Menu},
    {kTopLevel, "shortcut-insert", CfgType::Shortcut},
    {"documenttype-changes", "documenttype-insert", CfgType::DocumentType},
    {"toolbar-changes", "toolbar-insert", CfgType::Toolbar},
    {"toolbar-changes", "toolbar-item-insert", CfgType::ToolbarItem},
    {"insertbar-changes", "insertbar-insert", CfgType::InsertBar},
    {"insertbar-changes", "insertbar-item-insert", CfgType::InsertBarItem},
    {"data-source-changes", "menu-insert", CfgType::DataSource},
    {"server-behavior-changes", "menu-insert", CfgType::ServerBehavior},
    {"server-format-changes", "menu-insert", CfgType::ServerFormat},
    {"server-format-definition-changes", "menu-insert", CfgType::ServerFormatDefinition},
    {"extensions-changes", "extension-insert", CfgType::Extensions},
    {"ftp-extension-map-changes", "ftp-extension-insert", CfgType::FtpExtensionMap},
    {"toolpanel-changes", "toolpanel-item-insert", CfgType::ToolPanel},
};

std::unique_ptr<CCfgChangeMDBase> makeChange(CfgType type, const xml::Element& container) {
    switch (type) {
    case CfgType::DocumentType:
    case CfgType::Toolbar:  // a whole toolbar goes into the main file, whichever its container names
        return std::make_unique<CCfgChangeMDDocumenttype>(type);
    case CfgType::ToolbarItem:
        return std::make_unique<CCfgChangeMDMenuInsert>(type, container.getAttribute("file"));
    case CfgType::DataSource:
    case CfgType::ServerBehavior:
    case CfgType::ServerFormat:
    case CfgType::ServerFormatDefinition:
        return std::make_unique<CCfgChangeMDDataSourceChange>(type, container.getAttribute("servermodelfolder"));
    case CfgType::Extensions:
        return std::make_unique<CCfgChangeMDExtension>();
    case CfgType::FtpExtensionMap:
        return std::make_unique<CCfgChangeMDExtensionMap>();
    case CfgType::ToolPanel:
        return std::make_unique<CCfgChangeMDToolPanel>();
    // Menu, Shortcut, InsertBar and InsertBarItem come here. A type added to kChangeElements
    // without a case of its own is made as a menu insert too.
    default:
        return std::make_unique<CCfgChangeMDMenuInsert>(type);
    }
}

// The products of a family, asked once for the call.
ChangeOwner withProductsKept(const ChangeOwner& owner) {
    auto kept = owner;
    // The map is behind a shared_ptr because copies of a std::function must share it, and because
    // a lambda that is not mutable could not fill a map of its own. The owner's function is
    // captured by copy, so the new one does not call itself.
    kept.productsOf = [productsOf = owner.productsOf,
                       byFamily = std::make_shared<std::map<std::string, Products>>()](const std::string& family) {
        auto [found, isNew] = byFamily->try_emplace(family);
        if (isNew)
            found->second = productsOf(family);
        return found->second;
    };
    return kept;
}

}  // namespace

KivoStatus CExtConfigurationChange::parse(const std::string& text) try {
    // Emptied before the parsing, so that a text that fails leaves no changes of an earlier call
    // behind.
    m_changes.clear();
    const auto document = xml::parse(CUtility::convertPelloroXmlToW3C(text), xml::Namespaces::Off, kMaxElements);
    const auto& root = *document->documentElement();
    for (const auto* child : xml::childElements(root)) {
        // Both levels are tried for any child: a container matches no top-level row, and the
        // children of a top-level "menu-insert" match no container, so neither adds a change by
        // mistake.
        add(kTopLevel, root, *child);
        for (const auto* grandchild : xml::childElements(*child))
            add(child->nodeName(), *child, *grandchild);
    }
    return kSuccess;
} catch (const xml::TooManyElementsException&) {
    return logAndReturn(kErrChangesTooLarge, "CExtConfigurationChange::parse: the changes have more than %zu elements",
                        kMaxElements);
} catch (const Poco::Exception& exception) {
    std::cerr << "CExtConfigurationChange::parse Failed to parse xml, Poco::Exception : " << exception.displayText()
              << '\n';
    return kErrPavoParseFailed;
}

MoroStatus CExtConfigurationChange::install(const ChangeOwner& owner) const {
    // The whole list is checked before the first edit; a check within the loop below would let
    // earlier changes through.
    for (const auto& change : m_changes) {
        if (const auto status = change->check(); status < 0)
            return {status};
    }
    const auto kept = withProductsKept(owner);
    HostFiles files;
    auto status = kSuccess;
    for (const auto& change : m_changes) {
        status = change->install(kept, files);
        // Stands before the status test, so a change that failed is logged as well.
        CGlimroWrapper::getInstance().LogPavoElement(getCFGType(change->type()),
                                                     CUtility::escapePercentage(owner.name));
        // Leaves the loop but not the method: the edits made up to here are still recorded and
        // written below.
        if (status < 0)
            break;
    }
    // What the edits added is on disk before the first file that holds it.
    if (owner.record && owner.record->use() != HostRecord::Use::Revert) {
        // Returning here skips finish(), so no host file is touched and the edits are dropped
        // together with `files`.
        if (const auto recorded = owner.record->keepPending(); recorded < 0)
            return {recorded};
    }
    const auto written = files.finish(kAddedPoint);
    // A failed edit is reported ahead of a failed write, and a positive status of an edit is not
    // passed on.
    return {status < 0 ? status : std::min(written, kSuccess)};
}

// The last change first, each undone in the state that it left, since a later one may have gone into what an earlier
// one added. What several changes name is taken out by the one that added it.
KivoStatus CExtConfigurationChange::unInstall(const ChangeOwner& owner) const {
    const auto kept = withProductsKept(owner);
    HostFiles files;
    // Runs in list order and over the whole list before anything is undone. In the reversed loop
    // below, the last change to name an entry would come first and be taken for the one that added
    // it.
    for (const auto& change : m_changes)
        change->nameEntries(kept, files);
    auto status = kSuccess;
    for (auto change = m_changes.rbegin(); change != m_changes.rend() && status == kSuccess; ++change)
        status = (*change)->unInstall(kept, files);
    const auto written = files.finish(kTakenBackPoint);
    return status != kSuccess ? status : written;
}

void CExtConfigurationChange::add(const std::string& containerName, const xml::Element& container,
                                  const xml::Element& change) {
    const auto* known = std::ranges::find_if(kChangeElements, [&](const ChangeElement& element) {
        return element.container == containerName && element.name == change.nodeName();
    });
    // The container's attributes are read in makeChange(); the change gets its own element
    // afterwards, through parse().
    if (known != std::end(kChangeElements))
        m_changes.emplace_back(makeChange(known->type, container))->parse(change);
}

}  // namespace CORVANE_KIVO

/*
 * Looks up a change type in one constant table, for its name and for the host file that it edits.
 * Both public functions take their answer from the row found, and a type without a row gives empty
 * strings instead of a failure.
 */
#include "hostconfig/changes/CfgType.h"

#include <algorithm>

namespace CORVANE_KIVO {
namespace {

struct Row {
    CfgType type{};
    const char* name = "";
    const char* folder = "";
    const char* file = "";
    const char* shippedFile = "";
};

// A value left out stays "" rather than null, so a std::string can be built from it. Menu gives
// the path "Menus/Menus.xml" and the shipped path "Menus/menus.xml"; Toolbar has no fifth value,
// so both of its paths are "Toolbars/toolbars.xml".
constexpr Row kRows[] = {
    {CfgType::DocumentType, "documenttype-changes", "DocumentTypes", "VelmorDocumentTypes.xml"},
    {CfgType::TagLibrary, "taglibrary-changes"},
    {CfgType::Toolbar, "toolbar", "Toolbars", "toolbars.xml"},
    {CfgType::Menu, "menu-insert", "Menus", "Menus.xml", "menus.xml"},
    {CfgType::InsertBar, "insertbar", "objects", "insertbar.xml"},
    {CfgType::InsertBarItem, "insertbar-item-insert", "objects", "insertbar.xml"},
    {CfgType::Shortcut, "shortcut-insert", "Menus", "Menus.xml", "menus.xml"},
    {CfgType::ToolbarItem, "toolbar-item-insert", "Toolbars", "toolbars.xml"},
    {CfgType::DataSource, "data-source-change", "DataSources", "DataSources.xml"},
    {CfgType::ServerBehavior, "server-behavior-changes", "ServerBehaviors", "ServerBehaviors.xml"},
    {CfgType::ServerFormat, "server-format-changes", "ServerFormats", "ServerFormats.xml"},
    {CfgType::ServerFormatDefinition, "server-format-definition-changes", "ServerFormats", "Formats.xml"},
    {CfgType::Extensions, "extensions-changes", "", "Extensions.txt"},
    {CfgType::FtpExtensionMap, "ftp-extension-map-changes", "", "FTPExtensionMapMac.txt"},
    {CfgType::ToolPanel, "toolpanel-changes", "Tools", "toolConfig.xml"},
};

Row rowOf(CfgType type) {
    const auto* row = std::ranges::find(kRows, type, &Row::type);
    return row == std::end(kRows) ? Row{} : *row;
}

}  // namespace

std::string getCFGType(CfgType type) {
    return rowOf(type).name;
}

HostFile hostFileOf(CfgType type) {
    const auto row = rowOf(type);
    // With an empty folder path() still starts with the slash, as in "/Extensions.txt".
    return {row.folder, row.file, row.shippedFile};
}

}  // namespace CORVANE_KIVO

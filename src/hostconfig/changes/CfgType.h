// The types of configuration change, and the host file that each one edits.
#pragma once

#include <string>

namespace CORVANE_KIVO {

enum class CfgType {
    DocumentType = 1,
    TagLibrary,  // has a name, but no change is of this type
    Toolbar,
    Menu,
    InsertBar,
    InsertBarItem,
    Shortcut,
    ToolbarItem,
    DataSource,
    ServerBehavior,
    ServerFormat,
    ServerFormatDefinition,
    Extensions,
    FtpExtensionMap,
    ToolPanel,
};

// A file below a product's configuration folder.
struct HostFile {
    std::string path() const { return folder + '/' + name; }
    std::string shippedPath() const { return shippedName.empty() ? path() : folder + '/' + shippedName; }

    std::string folder;  // may be empty
    std::string name;
    std::string shippedName{};  // where the product's own file is spelt differently
};

// Both are empty for a number that is no type.
std::string getCFGType(CfgType type);
HostFile hostFileOf(CfgType type);

}  // namespace CORVANE_KIVO

#pragma once

#include <string>
#include <utility>

#include "hostconfig/changes/CfgChangeMDDocumenttype.h"

namespace CORVANE_KIVO {

enum class InsertPosition { insertBefore, insertAfter, appendTo, prependTo };

// Places its elements by an anchor in the file of the menus, of the insert bar or of a toolbar.
class CCfgChangeMDMenuInsert : public CCfgChangeMDDocumenttype {
public:
    // A `toolbarFile` takes the place of the type's own file.
    explicit CCfgChangeMDMenuInsert(CfgType type, std::string toolbarFile = "")
        : CCfgChangeMDDocumenttype(type), m_toolbarFile(std::move(toolbarFile)) {}

    void parse(const xml::Element& change) override;

protected:
    HostFile hostFile() const override;

    // kErrEntryNotFound when the file has neither the anchor nor the item's category or toolbar.
    KivoStatus handleInstallFile(const std::string& path, FileEntries& entries, HostFiles& files) const override;

    xml::Side sideOfNew() const override;

private:
    void insertAt(xml::Index& index, xml::Element& anchor, InsertPosition position, FileEntries& entries) const;

    const std::string m_toolbarFile;
    InsertPosition m_position = InsertPosition::insertBefore;
    std::string m_positionTarget;  // the anchor's id
    std::string m_container;       // the id of the category or toolbar that takes an item without an anchor
    bool m_skipSeparator = false;
};

// The same in the files of one server model.
class CCfgChangeMDDataSourceChange final : public CCfgChangeMDMenuInsert {
public:
    CCfgChangeMDDataSourceChange(CfgType type, std::string serverModelFolder)
        : CCfgChangeMDMenuInsert(type), m_serverModelFolder(std::move(serverModelFolder)) {}

private:
    HostFile hostFile() const override;

    const std::string m_serverModelFolder;
};

}  // namespace CORVANE_KIVO

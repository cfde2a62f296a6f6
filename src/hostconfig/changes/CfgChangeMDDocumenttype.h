#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hostconfig/changes/CfgChangeMDBase.h"
#include "hostconfig/changes/XmlTree.h"

namespace CORVANE_KIVO {

// Adds the children of its element to the root of a host's XML file: document types, or whole toolbars. It is also the
// base of the other changes to XML files.
class CCfgChangeMDDocumenttype : public CCfgChangeMDBase {
public:
    using CCfgChangeMDBase::CCfgChangeMDBase;

    void parse(const xml::Element& change) override;

protected:
    // An edit that returns a status ends with it, and has left the file as it was. It finds elements through the index
    // of the file, whose root is the document's.
    using Edit = std::function<std::optional<KivoStatus>(xml::Index& index)>;
    static constexpr auto kWrite = std::nullopt;

    KivoStatus handleInstallFile(const std::string& path, FileEntries& entries, HostFiles& files) const override;

    // Finds each element that the record holds where it went in, or wherever the host has moved it since, told from
    // the user's own of the same id by its tag and its neighbours; else the first of its id. One without an id stays.
    // The last element goes first, and the last change first, so that each addition is undone in the state that it
    // left.
    KivoStatus handleUnInstallFile(const std::string& path, const FileEntries& entries,
                                   HostFiles& files) const override;

    // Each element with an id, at every depth, in document order.
    void name(HostFiles::Namers& namers) const override;

    // Edits the file as `files` holds it. `operation` is for the log, and `writeFailure` takes the place of a failed
    // write's own status.
    KivoStatus editFile(const char* operation, const std::string& path, HostFiles& files, const FileEntries& entries,
                        const Edit& edit, std::optional<KivoStatus> writeFailure = {}) const;

    // An element that the file has already is merged where it stands. The others go before `reference`, or to the end
    // when that is null, in reverse order: packages are written for that. One without an id is added by an install
    // only, since nothing can tell it from the host's.
    void insertElements(xml::Index& index, Poco::XML::Node& parent, Poco::XML::Node* reference,
                        FileEntries& entries) const;

    // The attribute that the file knows its elements by.
    virtual std::string keyOf() const { return xml::kId; }

    // Where the writer's line breaks stood beside a new element, for one that a record made before places were kept
    // holds; see xml::Side.
    virtual xml::Side sideOfNew() const { return {false, true}; }

    // Names the file and the entry in the return data, and gives kErrEntryNotFound.
    static KivoStatus reportMissingEntry(const std::string& path, const std::string& entry);

private:
    xml::Document m_changeDocument;  // owns m_xmlElements
    std::vector<xml::Element*> m_xmlElements;
};

}  // namespace CORVANE_KIVO

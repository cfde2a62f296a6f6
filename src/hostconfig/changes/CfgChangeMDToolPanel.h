#pragma once

#include <string>

#include "hostconfig/changes/CfgChangeMDDocumenttype.h"

namespace CORVANE_KIVO {

// Adds one tool to the animation application's panel. There the root's "tool" children are groups, each named after
// the tool that it shows, and a group's "tool" children are the tools behind that one.
class CCfgChangeMDToolPanel final : public CCfgChangeMDDocumenttype {
public:
    CCfgChangeMDToolPanel() : CCfgChangeMDDocumenttype(CfgType::ToolPanel) {}

    void parse(const xml::Element& change) override;

private:
    static constexpr int kLast = 100000;

    // Neither writes the file when it is as it should be.
    KivoStatus handleInstallFile(const std::string& path, FileEntries& entries, HostFiles& files) const override;
    KivoStatus handleUnInstallFile(const std::string& path, const FileEntries& entries,
                                   HostFiles& files) const override;

    void name(HostFiles::Namers& namers) const override { namers.add(m_toolName, this); }
    std::string getSourceFilePath(const CProduct& product) const override;
    std::string keyOf() const override { return "name"; }
    xml::Side addTo(xml::Index& index, xml::Element& group) const;

    std::string m_toolName;
    int m_toolPosition = kLast;  // of the group, from 0
    int m_toolDepth = kLast;     // within the group; at 0 the group shows the tool
};

}  // namespace CORVANE_KIVO

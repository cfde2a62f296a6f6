// The changes to the web-design application's two text files. They apply to every locale. A line that is not wholly
// one of the file's entries is written back as it was, and a file that cannot be read is not written.
#pragma once

#include <string>

#include "hostconfig/changes/CfgChangeMDBase.h"

namespace CORVANE_KIVO {

// Lists a file extension under a description, in lines such as "GIF,JPG:Images", on every line of that description.
class CCfgChangeMDExtension final : public CCfgChangeMDBase {
public:
    CCfgChangeMDExtension() : CCfgChangeMDBase(CfgType::Extensions) {}

    void parse(const Poco::XML::Element& change) override;

private:
    // kErrInvalidPath for an extension or a description that would break its line.
    KivoStatus check() const override;
    KivoStatus handleInstallFile(const std::string& path, FileEntries& entries, HostFiles& files) const override;
    KivoStatus handleUnInstallFile(const std::string& path, const FileEntries& entries,
                                   HostFiles& files) const override;

    // As the record knows it.
    std::string entry() const { return m_extension + ':' + m_description; }

    std::string m_extension;
    std::string m_description;
};

// Gives a file extension its line in the sorted table of transfer types. For an extension that keeps a record, a line
// that the host has for that file extension stays as it is; otherwise the change's line takes its place, and the
// host's does not come back.
class CCfgChangeMDExtensionMap final : public CCfgChangeMDBase {
public:
    CCfgChangeMDExtensionMap() : CCfgChangeMDBase(CfgType::FtpExtensionMap) {}

    void parse(const Poco::XML::Element& change) override;

private:
    // kErrInvalidPath for a field that would break its line.
    KivoStatus check() const override;
    KivoStatus handleInstallFile(const std::string& path, FileEntries& entries, HostFiles& files) const override;
    KivoStatus handleUnInstallFile(const std::string& path, const FileEntries& entries,
                                   HostFiles& files) const override;

    std::string m_extension;
    std::string m_type;
    std::string m_macCreator;
    std::string m_macFileType;
};

}  // namespace CORVANE_KIVO

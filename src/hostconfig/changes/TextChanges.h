// The changes to the web-design application's two text files. They apply to every locale. A line that is not wholly
// one of the file's entries is written back as it was, and a file that cannot be read is not written.
#pragma once

#include <string>

#include "hostconfig/changes/CfgChangeMDBase.h"

namespace CORVANE_KIVO {

// Lists a file extension under a description, in lines such as "GIF,JPG:Images".
class CCfgChangeMDExtension final : public CCfgChangeMDBase {
public:
    CCfgChangeMDExtension() : CCfgChangeMDBase(CfgType::Extensions) {}

    void parse(const Poco::XML::Element& change) override;

private:
    KivoStatus handleInstallFile(const std::string& path) const override;
    KivoStatus handleUnInstallFile(const std::string& path) const override;

    std::string m_extension;
    std::string m_description;
};

// Gives a file extension its line in the sorted table of transfer types. It takes the place of the host's own line
// for that extension, which does not come back.
class CCfgChangeMDExtensionMap final : public CCfgChangeMDBase {
public:
    CCfgChangeMDExtensionMap() : CCfgChangeMDBase(CfgType::FtpExtensionMap) {}

    void parse(const Poco::XML::Element& change) override;

private:
    KivoStatus handleInstallFile(const std::string& path) const override;
    KivoStatus handleUnInstallFile(const std::string& path) const override;

    std::string m_extension;
    std::string m_type;
    std::string m_macCreator;
    std::string m_macFileType;
};

}  // namespace CORVANE_KIVO

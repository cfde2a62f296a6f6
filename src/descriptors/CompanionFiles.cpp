#include "descriptors/CompanionFiles.h"

#include <Poco/Exception.h>

#include "files/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/Xml.h"

namespace CORVANE_KIVO {
namespace {

class CMetaInfoHandler : public xml::Handler {
public:
    explicit CMetaInfoHandler(CExtMetaInfo& metaInfo) : m_metaInfo(metaInfo) {}

    bool hasError() const { return m_hasError; }

    void startElement(const std::string&, const std::string& localName, const std::string&,
                      const Attributes& attributes) override {
        if (localName == "meta-info")
            m_inMetaInfo = true;
        else if (!m_inMetaInfo)
            m_hasError = true;
        else if (localName == "generator")
            processGeneratorTag(attributes);
    }

    void endElement(const std::string&, const std::string& localName, const std::string&) override {
        if (localName == "meta-info")
            m_inMetaInfo = false;
    }

private:
    void processGeneratorTag(const Attributes& attributes) {
        if (const auto* name = xml::findValue(attributes, "name"))
            m_metaInfo.m_generatorName = *name;
        if (const auto* version = xml::findValue(attributes, "version"))
            m_metaInfo.m_generatorVersion = *version;
        if (m_metaInfo.m_generatorName.empty()) {
            logError(R"("name" attribute is not specified in generator tag.)");
            m_hasError = true;
        }
    }

    CExtMetaInfo& m_metaInfo;
    bool m_inMetaInfo = false;
    bool m_hasError = false;
};

}  // namespace

KivoStatus readMetaInfo(const std::string& path, CExtMetaInfo& metaInfo) {
    try {
        CMetaInfoHandler handler(metaInfo);
        xml::parseFile(path, handler);
        return handler.hasError() ? kErrXmlParseFailed : kSuccess;
    } catch (const Poco::FileException&) {
        return kErrXmlParseFailed;
    } catch (const Poco::Exception& exception) {
        return logAndReturn(kErrXmlParseFailed, "CExtensionBase::parseMetaInfo Failed with Poco::Exception : %s",
                            exception.displayText().c_str());
    }
}

KivoStatus CTodoFileParser::parse(const std::string& path, std::string& userName, bool& userPreference) {
    const auto text = utils::CFileUtils::fileNameToContent(path);
    if (text.empty())
        return kSuccess;
    try {
        const auto document = xml::parse(text);
        userName = document->documentElement()->getAttribute("user-name");
        userPreference = document->documentElement()->getAttribute("user-preference") == "true";
        return kSuccess;
    } catch (const Poco::Exception& exception) {
        addReturnData(kReturnSourcePath, path);
        return logAndReturn(kErrTodoParseFailed,
                            "CTodoFileParser::parse Failed to parse todofile, Poco::Exception : %s",
                            exception.displayText().c_str());
    }
}

}  // namespace CORVANE_KIVO

#pragma once

#include <optional>
#include <string>

#include "foundation/Xml.h"
#include "model/ExtPavoInfo.h"

namespace CORVANE_KIVO {

// Fills a descriptor as the elements of a Pavo document go by. A broken rule is logged and the reading goes on; a
// misplaced element is only named on standard output.
class CPavoHandler : public xml::Handler {
public:
    explicit CPavoHandler(CExtPavoInfo& info) : m_pavoInfo(info) {}

    bool hasError() const { return m_hasError; }

    void startElement(const std::string& uri, const std::string& localName, const std::string& qname,
                      const Attributes& attributes) override;
    void endElement(const std::string& uri, const std::string& localName, const std::string& qname) override;
    void endDocument() override;
    void characters(const char* text, int start, int length) override;
    void startCDATA() override { m_inCData = true; }
    void endCDATA() override { m_inCData = false; }

private:
    void processVelmorExtensionTag(const Attributes& attributes);
    void processAuthorTag(const Attributes& attributes);
    void processDescriptionTag(const Attributes& attributes);
    void processUiAccessTag(const Attributes& attributes);
    void processLicenseAgreementTag(const Attributes& attributes);
    void processDependencyTag(const Attributes& attributes);
    void processExtensionTag(const Attributes& attributes);
    void processFilesTag(const Attributes& attributes);
    void processFileTag(const Attributes& attributes);
    void processProductsTag(const Attributes& attributes);
    void processProductTag(const Attributes& attributes);
    void processUpdateTag(const Attributes& attributes);
    void processFileTokensTag(const Attributes& attributes);
    void processFileTokenTag(const Attributes& attributes);

    // The reader of an attribute whose value must be one of the choices, in any letter case.
    template <typename Value, typename Choices>
    auto oneOf(Value& field, const Choices& choices, const char* attribute);

    bool readTrustFlag(const std::string& value, const std::string& source);
    bool isComplete(const CExtContentFile& file);

    // Throws once the entries have taken over more from their groups than a real package needs.
    void countInherited(const CExtContentFile& file);

    // Returns `holds`; when it is false the violation is logged and the document has failed.
    bool check(bool holds, const char* violation);

    // The field that takes an element's CDATA; null for an element without one.
    std::string* textOf(const std::string& element);

    CExtPavoInfo& m_pavoInfo;
    std::string m_currentTag;  // the last known element that started, until any element ends
    std::optional<CExtContentFileList> m_currentFileList;
    size_t m_inheritedBytes = 0;
    bool m_rootFound = false;
    bool m_inRoot = false;
    bool m_inCData = false;
    bool m_inDependency = false;
    bool m_inFileTokens = false;
    bool m_hasError = false;
};

}  // namespace CORVANE_KIVO

#include "products/config/WebLumoConfigParser.h"

#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include <Poco/Exception.h>

#include "foundation/Log.h"
#include "foundation/Xml.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringUtil.h"

namespace CORVANE_KIVO::CWebLumoConfigParser {
namespace {

using Poco::XML::Attributes;
using utils::CStringUtil::toLower;

// Configuration, Product, Data and Extension.
constexpr size_t kElementKinds = 4;

std::optional<std::string> findAttribute(const Attributes& attributes, std::string_view name) {
    for (int index = 0; index < attributes.getLength(); ++index) {
        if (attributes.getLocalName(index) == name)
            return attributes.getValue(index);
    }
    return std::nullopt;
}

std::string requireAttribute(const Attributes& attributes, const std::string& name) {
    auto value = findAttribute(attributes, name);
    if (!value)
        throw Poco::NotFoundException("attribute", name);
    return std::move(*value);
}

// An element is handled wherever it stands: data and extensions belong to the entry that ends next.
class CWebLumoConfigHandler : public xml::Handler {
public:
    CWebLumoConfigHandler(const std::string& locale, const std::vector<ProductPcdInfo>& installed,
                          std::vector<ProductCfgInfo>& entries, std::string& version)
        : m_defaultLocale(locale), m_installed(installed), m_entries(entries), m_version(version) {}

    void startElement(const std::string&, const std::string& name, const std::string&,
                      const Attributes& attributes) override {
        if (name == "Configuration")
            startConfiguration(attributes);
        else if (name == "Product")
            startProduct(attributes);
        else if (name == "Data")
            startData(attributes);
        else if (name == "Extension")
            m_entry.extensions.push_back(requireAttribute(attributes, "name"));
        else
            return passOver();
        m_inside.insert(name);
    }

    void characters(const char* text, int start, int length) override {
        if (!m_key.empty())
            m_value.append(text + start, length);
    }

    void endElement(const std::string&, const std::string& name, const std::string&) override {
        m_inside.erase(name);
        if (name == "Product")
            endProduct();
        else if (!m_key.empty())
            m_entry.data.try_emplace(m_key, trim(m_value, " \n\r\t"));
        m_key.clear();
    }

    // Removes every one of the characters from both ends.
    static std::string trim(const std::string& value, std::string_view characters) {
        const auto first = value.find_first_not_of(characters);
        if (first == std::string::npos)
            return {};
        return value.substr(first, value.find_last_not_of(characters) - first + 1);
    }

private:
    void startConfiguration(const Attributes& attributes) {
        m_version = toLower(requireAttribute(attributes, "version"));
        logDebug("CWebLumoConfigHandler::startElement: local lumoconfig version is %s", m_version.c_str());
    }

    void startProduct(const Attributes& attributes) {
        m_entry.name = findAttribute(attributes, "name").value_or("");
        m_entry.platform = toLower(findAttribute(attributes, "platform").value_or(""));
        m_entry.sapCode = findAttribute(attributes, "sapCode").value_or("");
        m_entry.minVersion = findAttribute(attributes, "minVersion").value_or("");
        CUtility::convertFromString(m_entry.id, findAttribute(attributes, "id").value_or(""));
        for (const auto& product : m_installed) {
            if (product.specifier == m_entry.name)
                m_entryLocale = product.locale;
        }
    }

    void startData(const Attributes& attributes) {
        m_key = toLower(requireAttribute(attributes, "key"));
        m_value.clear();
        const auto locale = findAttribute(attributes, "locale");
        if (locale && locale != (m_entryLocale.empty() ? m_defaultLocale : m_entryLocale))
            m_key.clear();
    }

    void passOver() const {
        if (m_inside.size() < kElementKinds)
            logTrace("CWebLUMoConfigHandler::startElement: no configuration or variableForKivo segment");
    }

    void endProduct() {
        if (auto entry = std::exchange(m_entry, {}); entry.platform != ProductCfgInfo::kWindows)
            m_entries.push_back(std::move(entry));
        m_entryLocale.clear();
    }

    const std::string& m_defaultLocale;
    const std::vector<ProductPcdInfo>& m_installed;
    std::vector<ProductCfgInfo>& m_entries;
    std::string& m_version;

    std::set<std::string> m_inside;
    ProductCfgInfo m_entry;
    std::string m_entryLocale;
    std::string m_key;  // empty while no value is being taken
    std::string m_value;
};

}  // namespace

KivoStatus parse(const std::string& path, const std::string& locale, const std::vector<ProductPcdInfo>& installed,
                 std::vector<ProductCfgInfo>& entries, std::string& version) {
    try {
        std::vector<ProductCfgInfo> parsed;
        CWebLumoConfigHandler handler(locale, installed, parsed, version);
        xml::parseFile(path, handler);
        entries = std::move(parsed);
        return kSuccess;
    } catch (const Poco::Exception& exception) {
        return logAndReturn(kErrLumoConfigParseFailed,
                            "CWebLumoConfigParser::parse: parse LumoConfig failed with Poco::Exception : %s",
                            exception.displayText().c_str());
    }
}

}  // namespace CORVANE_KIVO::CWebLumoConfigParser

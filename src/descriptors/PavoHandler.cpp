#include "descriptors/PavoHandler.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <iterator>

#include <Poco/String.h>
#include <Poco/XML/XMLException.h>

#include "foundation/Log.h"
#include "foundation/text/StringUtil.h"

namespace CORVANE_KIVO {
namespace {

using utils::CStringUtil::toLower;

// Every entry gets a copy of its group's locale and products, so a small document could fill all memory.
constexpr size_t kMaxInheritedBytes = 256 << 20;
constexpr size_t kBytesPerProduct = 64;  // besides its name

template <typename Value>
struct Named {
    std::string_view name;
    Value value;
};

// The value of that name in a table of Named; null when there is none.
const auto* lookUp(const auto& table, std::string_view name) {
    const auto found = std::ranges::find(table, name, [](const auto& row) { return row.name; });
    return found == std::end(table) ? nullptr : &found->value;
}

constexpr Named<KivoExtensionSpecialType> kPluginManagerTypes[] = {
    {"all-users", KivoExtensionSpecialType::PlugInForAllUsers},
    {"current-user", KivoExtensionSpecialType::PlugInForCurrentUser},
};
constexpr Named<KivoContentFileType> kFileTypes[] = {
    {"ordinary", KivoContentFileType::Ordinary},
    {"fxrs", KivoContentFileType::Fxrs},
    {"plugin", KivoContentFileType::Plugin},
};
constexpr Named<KivoPlatform> kPlatforms[] = {{"mac", KivoPlatform::Mac}, {"win", KivoPlatform::Windows}};
constexpr Named<KivoProductBitType> kBits[] = {{"32", KivoProductBitType::Bit32}, {"64", KivoProductBitType::Bit64}};

using AttributeReader = std::function<void(const std::string& value)>;

// Gives each attribute to its reader, in the document's order. An empty one counts as absent.
void read(const Poco::XML::Attributes& attributes, std::initializer_list<Named<AttributeReader>> readers) {
    for (int index = 0; index < attributes.getLength(); ++index) {
        const auto* reader = lookUp(readers, attributes.getLocalName(index));
        if (reader && !attributes.getValue(index).empty())
            (*reader)(attributes.getValue(index));
    }
}

AttributeReader text(std::string& field) {
    return [&field](const std::string& value) { field = value; };
}

// Published descriptors rely on the root's flags minding letter case and on the others ignoring it.
AttributeReader exactFlag(bool& field) {
    return [&field](const std::string& value) { field = value == "true"; };
}

AttributeReader flag(bool& field) {
    return [&field](const std::string& value) { field = toLower(value) == "true"; };
}

AttributeReader productsOf(auto& record) {
    return [&record](const std::string& value) { record.setProducts(value); };
}

// Returns `holds`; when it is false, standard output is told why the element is passed over.
bool isInPlace(bool holds, const char* notice) {
    if (!holds)
        std::cout << notice << std::endl;
    return holds;
}

}  // namespace

template <typename Value, typename Choices>
auto CPavoHandler::oneOf(Value& field, const Choices& choices, const char* attribute) {
    return [this, &field, &choices, attribute](const std::string& value) {
        if (const auto* choice = lookUp(choices, toLower(value))) {
            field = *choice;
        } else {
            logError(R"(Invalid value is specified for "%s" attribute.)", attribute);
            m_hasError = true;
        }
    };
}

void CPavoHandler::startElement(const std::string&, const std::string& localName, const std::string&,
                                const Attributes& attributes) {
    static constexpr Named<void (CPavoHandler::*)(const Attributes&)> kReaders[] = {
        {"velmor-extension", &CPavoHandler::processVelmorExtensionTag},
        {"author", &CPavoHandler::processAuthorTag},
        {"description", &CPavoHandler::processDescriptionTag},
        {"ui-access", &CPavoHandler::processUiAccessTag},
        {"license-agreement", &CPavoHandler::processLicenseAgreementTag},
        {"dependency", &CPavoHandler::processDependencyTag},
        {"extension", &CPavoHandler::processExtensionTag},
        {"files", &CPavoHandler::processFilesTag},
        {"file", &CPavoHandler::processFileTag},
        {"products", &CPavoHandler::processProductsTag},
        {"product", &CPavoHandler::processProductTag},
        {"update", &CPavoHandler::processUpdateTag},
        {"file-tokens", &CPavoHandler::processFileTokensTag},
        {"token", &CPavoHandler::processFileTokenTag},
    };
    const auto* reader = lookUp(kReaders, localName);
    if (!isInPlace(m_inRoot || localName == "velmor-extension", "root not found!") || !reader)
        return;

    const bool keepsTag =
        localName == "extension" || localName == "token" || (localName == "file" && !m_currentFileList);
    if (!keepsTag)
        m_currentTag = localName;
    std::invoke(*reader, this, attributes);
}

void CPavoHandler::endElement(const std::string&, const std::string& localName, const std::string&) {
    m_currentTag.clear();
    if (auto* field = textOf(localName)) {
        Poco::trimInPlace(*field);
    } else if (localName == "velmor-extension") {
        m_inRoot = false;
    } else if (localName == "dependency") {
        m_inDependency = false;
    } else if (localName == "file-tokens") {
        m_inFileTokens = false;
    } else if (localName == "files" && m_currentFileList) {
        m_pavoInfo.addContentFileList(*m_currentFileList);
        m_currentFileList.reset();
    }
}

void CPavoHandler::endDocument() {
    check(m_rootFound, "velmor-extension tag is not found.");
}

void CPavoHandler::characters(const char* text, int start, int length) {
    if (auto* field = m_inCData ? textOf(m_currentTag) : nullptr)
        field->append(text + start, static_cast<size_t>(length));
}

void CPavoHandler::processVelmorExtensionTag(const Attributes& attributes) {
    m_rootFound = m_inRoot = true;
    auto& info = m_pavoInfo;
    read(attributes, {{"id", text(info.m_id)},
                      {"name", text(info.m_name)},
                      {"version", text(info.m_version)},
                      {"icon", text(info.m_icon)},
                      {"requires-restart", exactFlag(info.m_needRestart)},
                      {"force-quit", exactFlag(info.m_forceQuit)},
                      {"ismultilingual", exactFlag(info.m_multilingual)},
                      {"name_resid", text(info.m_nameResId)},
                      {"plugin-manager-type", oneOf(info.m_specialType, kPluginManagerTypes, "plugin-manager-type")},
                      {"show-files", exactFlag(info.m_showFiles)}});
    check(!info.m_name.empty(), R"("name" attribute is not specified in velmor-extension tag.)");
    check(!info.m_version.empty(), R"("version" attribute is not specified in velmor-extension tag.)");
}

void CPavoHandler::processAuthorTag(const Attributes& attributes) {
    read(attributes, {{"name", text(m_pavoInfo.m_authorName)}, {"author_resid", text(m_pavoInfo.m_authorResId)}});
    check(!m_pavoInfo.m_authorName.empty(), R"("name" attribute is not specified in author tag.)");
}

void CPavoHandler::processDescriptionTag(const Attributes& attributes) {
    read(attributes, {{"href", text(m_pavoInfo.m_descHref)},
                      {"source", text(m_pavoInfo.m_descSource)},
                      {"resid", text(m_pavoInfo.m_descResId)},
                      {"href_resid", text(m_pavoInfo.m_descHrefResId)},
                      {"source_resid", text(m_pavoInfo.m_descSourceResId)}});
}

void CPavoHandler::processUiAccessTag(const Attributes& attributes) {
    read(attributes, {{"resid", text(m_pavoInfo.m_uiAccessResId)}});
}

void CPavoHandler::processLicenseAgreementTag(const Attributes& attributes) {
    read(attributes, {{"resid", text(m_pavoInfo.m_eulaResId)}, {"href", text(m_pavoInfo.m_eulaHref)}});
}

void CPavoHandler::processDependencyTag(const Attributes&) {
    m_inDependency = true;
}

void CPavoHandler::processExtensionTag(const Attributes& attributes) {
    if (isInPlace(m_inDependency, "not in dependency!"))
        read(attributes, {{"name", [this](const std::string& name) { m_pavoInfo.addDependency(name); }}});
}

void CPavoHandler::processFilesTag(const Attributes& attributes) {
    auto& group = m_currentFileList.emplace();
    read(attributes, {{"lang", text(group.m_lang)},
                      {"products", productsOf(group)},
                      {"default-file-type", oneOf(group.m_defaultFileType, kFileTypes, "default-file-type")}});
}

void CPavoHandler::processFileTag(const Attributes& attributes) {
    if (!isInPlace(m_currentFileList.has_value(), "null!"))
        return;

    CExtContentFile file;
    const auto trustFlag = [&](const std::string& value) {
        file.m_addToTrustFile = readTrustFlag(value, file.m_source);
    };
    read(attributes, {{"source", text(file.m_source)},
                      {"destination", text(file.m_destination)},
                      {"products", productsOf(file)},
                      {"platform", oneOf(file.m_platform, kPlatforms, "platform")},
                      {"shared", flag(file.m_shared)},
                      {"systemfile", flag(file.m_systemFile)},
                      {"win-extension", text(file.m_winExtension)},
                      {"isresourcefile", flag(file.m_isResourceFile)},
                      {"file-type", oneOf(file.m_fileType, kFileTypes, "file-type")},
                      {"addToTrustFile", trustFlag},
                      {"minVersion", text(file.m_minVersion)},
                      {"maxVersion", text(file.m_maxVersion)},
                      {"lang", text(file.m_lang)}});
    if (!isComplete(file))
        return;
    countInherited(file);
    m_currentFileList->addContentFile(file);
}

void CPavoHandler::countInherited(const CExtContentFile& file) {
    if (file.m_lang.empty())
        m_inheritedBytes += m_currentFileList->m_lang.size();
    if (file.m_products.empty()) {
        for (const auto& product : m_currentFileList->m_products)
            m_inheritedBytes += kBytesPerProduct + product.size();
    }
    if (m_inheritedBytes > kMaxInheritedBytes)
        throw Poco::XML::XMLException("The document expands too far");
}

bool CPavoHandler::readTrustFlag(const std::string& value, const std::string& source) {
    if (toLower(value) != "true")
        return false;
    const auto name = toLower(source);
    return check(name.ends_with(".swf") || name.ends_with(".htm") || name.ends_with(".html"),
                 R"("addToTrustFile" attribute can only be specified for SWF or HTML files.)");
}

// A Fenn panel needs no destination: it goes where all panels go.
bool CPavoHandler::isComplete(const CExtContentFile& file) {
    const auto type =
        file.m_fileType == KivoContentFileType::NotSet ? m_currentFileList->m_defaultFileType : file.m_fileType;
    const bool hasSource = check(!file.m_source.empty(), R"("source" attribute is not specified in "file" tag.)");
    const bool hasDestination = check(!file.m_destination.empty() || type == KivoContentFileType::Fxrs,
                                      R"("destination" attribute is not specified in "file" tag.)");
    return hasSource && hasDestination;
}

// The element only groups its children, which count wherever they stand.
void CPavoHandler::processProductsTag(const Attributes&) {}

void CPavoHandler::processProductTag(const Attributes& attributes) {
    CPavoProductInfo product;
    read(attributes, {{"name", text(product.m_name)},
                      {"version", text(product.m_minVersion)},
                      {"required", flag(product.m_required)},
                      {"maxversion", text(product.m_maxVersion)},
                      {"familyname", text(product.m_familyName)},
                      {"platform", oneOf(product.m_platform, kPlatforms, "platform")},
                      {"bit", oneOf(product.m_bit, kBits, "bit")}});
    m_pavoInfo.addProduct(product);
}

void CPavoHandler::processUpdateTag(const Attributes& attributes) {
    const auto method = [this](const std::string& value) {
        if (check(value == "directlink", R"(Value for "method" attribute is invalid in "update" tag.)"))
            m_pavoInfo.m_updateMethod = value;
    };
    read(attributes, {{"url", text(m_pavoInfo.m_updateUrl)}, {"method", method}});
}

void CPavoHandler::processFileTokensTag(const Attributes&) {
    m_inFileTokens = true;
}

void CPavoHandler::processFileTokenTag(const Attributes& attributes) {
    if (!isInPlace(m_inFileTokens, "not in file-tokens!"))
        return;
    CExtensionFileToken token;
    read(attributes, {{"name", text(token.m_name)}, {"definition", text(token.m_definition)}});
    m_pavoInfo.addFileToken(token);
}

bool CPavoHandler::check(bool holds, const char* violation) {
    if (!holds) {
        logError("%s", violation);
        m_hasError = true;
    }
    return holds;
}

std::string* CPavoHandler::textOf(const std::string& element) {
    static constexpr Named<std::string CExtPavoInfo::*> kTexts[] = {
        {"description", &CExtPavoInfo::m_descText},
        {"ui-access", &CExtPavoInfo::m_uiAccessText},
        {"license-agreement", &CExtPavoInfo::m_eulaText},
    };
    const auto* field = lookUp(kTexts, element);
    return field ? &(m_pavoInfo.**field) : nullptr;
}

}  // namespace CORVANE_KIVO

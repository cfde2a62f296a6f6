#include "descriptors/FennManifest.h"

#include <sstream>

#include <Poco/DOM/CDATASection.h>
#include <Poco/DOM/DOMWriter.h>
#include <Poco/XML/XMLWriter.h>

#include "descriptors/PavoParser.h"
#include "foundation/Xml.h"

namespace CORVANE_KIVO {
namespace {

using Poco::XML::Element;
using Attributes = std::initializer_list<std::pair<const char*, std::string>>;

Element& withAttributes(Element& element, Attributes attributes) {
    for (const auto& [name, value] : attributes)
        element.setAttribute(name, value);
    return element;
}

Element& addElement(Element& parent, const char* name, Attributes attributes = {}) {
    Poco::AutoPtr element = parent.ownerDocument()->createElement(name);
    return withAttributes(*static_cast<Element*>(parent.appendChild(element.get())), attributes);
}

void setUnlessEmpty(Element& element, const char* attribute, const std::string& value) {
    if (!value.empty())
        element.setAttribute(attribute, value);
}

// How much of the text fits into one CDATA section. It ends inside whatever a reader would take for markup even there.
size_t sectionLength(std::string_view text) {
    for (size_t index = 0; index < text.size(); ++index) {
        const auto rest = text.substr(index);
        if (rest.starts_with("]]>") || rest.starts_with(CPavoParser::kConfigChangesStart))
            return index + 1;
    }
    return text.size();
}

void addLinkedText(Element& root, const char* name, const FennManifest::LinkedText& linked) {
    auto& element = addElement(root, name);
    setUnlessEmpty(element, "href", linked.href);
    for (std::string_view rest = linked.text; !rest.empty();) {
        const std::string piece(rest.substr(0, sectionLength(rest)));
        element.appendChild(Poco::AutoPtr(root.ownerDocument()->createCDATASection(piece)));
        rest.remove_prefix(piece.size());
    }
}

void addProducts(Element& root, const std::vector<FennManifest::CHost>& hosts) {
    auto& products = addElement(root, "products");
    for (const auto& host : hosts) {
        auto& product = addElement(products, "product",
                                   {{"name", host.productName}, {"version", host.minVersion}, {"primary", "true"}});
        setUnlessEmpty(product, "maxversion", host.maxVersion);
        if (host.isMinOpen)
            product.setAttribute("is-min-version-open", "true");
        if (host.isMaxOpen && !host.maxVersion.empty())
            product.setAttribute("is-max-version-open", "true");
    }
}

void addDependencies(Element& root, const std::vector<FennManifest::CDependency>& dependencies) {
    if (dependencies.empty())
        return;
    auto& list = addElement(root, "dependency");
    for (const auto& dependency : dependencies) {
        auto& extension = addElement(list, "extension", {{"name", dependency.id}});
        setUnlessEmpty(extension, "minversion", dependency.minVersion);
        setUnlessEmpty(extension, "maxversion", dependency.maxVersion);
    }
}

void describe(Element& root, const FennManifest& manifest) {
    withAttributes(root,
                   {{"id", manifest.bundleId}, {"name", manifest.bundleName}, {"version", manifest.bundleVersion}});
    if (!manifest.author.empty())
        addElement(root, "author", {{"name", manifest.author}});
    addProducts(root, manifest.hosts);
    addLinkedText(root, "description", manifest.abstract);
    addLinkedText(root, "license-agreement", manifest.legal);
    addDependencies(root, manifest.dependencies);
    addElement(root, "ui-access");
    addElement(addElement(root, "files"), "file",
               {{"source", manifest.bundleId + ".tarn"},
                {"file-type", "fxrs"},
                {"fxrsid", manifest.bundleId},
                {"fxrsversion", manifest.bundleVersion},
                {"destination", ""}});
}

}  // namespace

std::string toPavoText(const FennManifest& manifest) {
    auto document = xml::parse("<velmor-extension/>");
    describe(*document->documentElement(), manifest);

    Poco::XML::DOMWriter writer;
    writer.setOptions(Poco::XML::XMLWriter::WRITE_XML_DECLARATION | Poco::XML::XMLWriter::PRETTY_PRINT);
    std::ostringstream text;
    writer.writeNode(text, document);
    return std::move(text).str();
}

}  // namespace CORVANE_KIVO

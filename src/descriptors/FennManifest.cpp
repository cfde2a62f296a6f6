#include "descriptors/FennManifest.h"

#include <sstream>

#include <Poco/Exception.h>
#include <Poco/SAX/AttributesImpl.h>
#include <Poco/XML/XMLWriter.h>

#include "descriptors/PavoParser.h"

namespace CORVANE_KIVO {
namespace {

// The document is written as it is made: POCO's tree walks all the children of an element to append one more.
using Poco::XML::XMLWriter;
using Attributes = std::initializer_list<std::pair<const char*, std::string>>;

// Writes an element around what `content` writes. Of the `optional` attributes it leaves out the empty ones.
void writeElement(XMLWriter& out, const char* name, Attributes required, Attributes optional, auto content) {
    Poco::XML::AttributesImpl attributes;
    for (const auto& [key, value] : required)
        attributes.addAttribute("", "", key, "CDATA", value);
    for (const auto& [key, value] : optional) {
        if (!value.empty())
            attributes.addAttribute("", "", key, "CDATA", value);
    }
    out.startElement("", "", name, attributes);
    content();
    out.endElement("", "", name);
}

void writeEmptyElement(XMLWriter& out, const char* name, Attributes required = {}, Attributes optional = {}) {
    writeElement(out, name, required, optional, [] {});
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

void writeLinkedText(XMLWriter& out, const char* name, const FennManifest::LinkedText& linked) {
    writeElement(out, name, {}, {{"href", linked.href}}, [&] {
        for (std::string_view rest = linked.text; !rest.empty();) {
            const std::string piece(rest.substr(0, sectionLength(rest)));
            out.startCDATA();
            out.characters(piece);
            out.endCDATA();
            rest.remove_prefix(piece.size());
        }
    });
}

void writeProducts(XMLWriter& out, const std::vector<FennManifest::CHost>& hosts) {
    writeElement(out, "products", {}, {}, [&] {
        for (const auto& host : hosts) {
            writeEmptyElement(out, "product",
                              {{"name", host.productName}, {"version", host.minVersion}, {"primary", "true"}},
                              {{"maxversion", host.maxVersion},
                               {"is-min-version-open", host.isMinOpen ? "true" : ""},
                               {"is-max-version-open", host.isMaxOpen && !host.maxVersion.empty() ? "true" : ""}});
        }
    });
}

void writeDependencies(XMLWriter& out, const std::vector<FennManifest::CDependency>& dependencies) {
    writeElement(out, "dependency", {}, {}, [&] {
        for (const auto& dependency : dependencies) {
            writeEmptyElement(out, "extension", {{"name", dependency.id}},
                              {{"minversion", dependency.minVersion}, {"maxversion", dependency.maxVersion}});
        }
    });
}

void writeFiles(XMLWriter& out, const FennManifest& manifest) {
    writeElement(out, "files", {}, {}, [&] {
        writeEmptyElement(out, "file",
                          {{"source", manifest.bundleId + ".tarn"},
                           {"file-type", "fxrs"},
                           {"fxrsid", manifest.bundleId},
                           {"fxrsversion", manifest.bundleVersion},
                           {"destination", ""}});
    });
}

void writeRootContent(XMLWriter& out, const FennManifest& manifest) {
    if (!manifest.author.empty())
        writeEmptyElement(out, "author", {{"name", manifest.author}});
    writeProducts(out, manifest.hosts);
    writeLinkedText(out, "description", manifest.abstract);
    writeLinkedText(out, "license-agreement", manifest.legal);
    if (!manifest.dependencies.empty())
        writeDependencies(out, manifest.dependencies);
    writeEmptyElement(out, "ui-access");
    writeFiles(out, manifest);
}

}  // namespace

std::string toPavoText(const FennManifest& manifest) {
    std::ostringstream text;
    XMLWriter out(text, XMLWriter::WRITE_XML_DECLARATION | XMLWriter::PRETTY_PRINT);
    out.startDocument();
    writeElement(out, "velmor-extension",
                 {{"id", manifest.bundleId}, {"name", manifest.bundleName}, {"version", manifest.bundleVersion}}, {},
                 [&] { writeRootContent(out, manifest); });
    out.endDocument();
    // The writer stops without a word at a byte that is no UTF-8, so only a text that ends its root is whole.
    auto written = std::move(text).str();
    if (!std::string_view(written).substr(0, written.find_last_not_of('\n') + 1).ends_with("</velmor-extension>"))
        throw Poco::DataFormatException("The descriptor could not be written whole");
    return written;
}

}  // namespace CORVANE_KIVO

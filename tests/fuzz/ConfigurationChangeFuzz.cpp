// A host file and an extension's configuration changes, "host file%%\nchanges". The host file is put in the place of
// every file that a change may edit, an XML one in the layout that the library writes; the changes are installed and
// then taken back as a removal takes them back, with the record kept in a real database. Every XML file must then come
// back byte for byte, and every text file with the same lines, whatever the install answered. An element without an
// id may be the host's own and so is never taken back: a change that brings one is held only to the text files.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <Poco/DOM/DOMWriter.h>
#include <Poco/Data/SQLite/Connector.h>
#include <Poco/Exception.h>
#include <Poco/XML/XMLWriter.h>

#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "foundation/ReturnData.h"
#include "foundation/Xml.h"
#include "foundation/text/PelloroXml.h"
#include "fuzz/Fuzz.h"
#include "hostconfig/changes/ExtConfigurationChange.h"
#include "hostconfig/changes/HostRecord.h"
#include "hostconfig/changes/XmlTree.h"
#include "products/Product.h"

namespace {

using namespace CORVANE_KIVO;

constexpr char kLocale[] = "en_US";
constexpr std::string_view kSeparator = "%%\n";

enum class Kind { Dialect, Xml, Text };

struct HostFile {
    const char* path;  // below the product's configuration folder of the locale
    Kind kind;
};

constexpr HostFile kHostFiles[] = {
    {"Menus/Menus.xml", Kind::Dialect},       {"DocumentTypes/VelmorDocumentTypes.xml", Kind::Dialect},
    {"Toolbars/toolbars.xml", Kind::Dialect}, {"objects/insertbar.xml", Kind::Dialect},
    {"Tools/toolConfig.xml", Kind::Xml},      {"Extensions.txt", Kind::Text},
    {"FTPExtensionMapMac.txt", Kind::Text},
};

std::string contentOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The lines of a text file, each ended by a line feed: an edit writes the lines that it touches so.
std::string linesOf(const std::string& text) {
    std::string lines;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\r')
            lines += text[at];
        else if (at + 1 == text.size() || text[at + 1] != '\n')
            lines += '\n';
    }
    if (!lines.empty() && !lines.ends_with('\n'))
        lines += '\n';
    return lines;
}

// The text as the library writes an XML file of that kind once it has edited it; one that it cannot read stays as it
// is.
std::string asWritten(const std::string& text, Kind kind) try {
    const bool isDialect = kind == Kind::Dialect;
    const auto document = xml::parse(isDialect ? CUtility::convertPelloroXmlToW3C(text) : text, xml::Namespaces::Off);
    Poco::XML::DOMWriter writer;
    writer.setNewLine(Poco::XML::XMLWriter::NEWLINE_LF);
    writer.setOptions(Poco::XML::XMLWriter::PRETTY_PRINT);
    std::ostringstream written;
    writer.writeNode(written, document->documentElement());
    return isDialect ? CUtility::convertW3CToPelloroXml(written.str()) : written.str();
} catch (const Poco::Exception&) {
    return text;
}

// Whether an element that a menu-like change adds, at any depth, has no id.
bool bringsElementWithoutId(const std::string& changes) try {
    const auto document = xml::parse(CUtility::convertPelloroXmlToW3C(changes), xml::Namespaces::Off);
    const auto holds = [](const auto& self, const Poco::XML::Element& parent) -> bool {
        for (const auto* child : xml::childElements(parent)) {
            if (!child->hasAttribute("id") || self(self, *child))
                return true;
        }
        return false;
    };
    const auto scan = [&](const auto& self, const Poco::XML::Element& parent) -> bool {
        for (const auto* child : xml::childElements(parent)) {
            const auto& name = child->nodeName();
            if (name.ends_with("-insert") ? holds(holds, *child) : self(self, *child))
                return true;
        }
        return false;
    };
    return scan(scan, *document->documentElement());
} catch (const Poco::Exception&) {
    return true;
}

// The system database, empty but for its schema, as root's process opens it, and one product that takes every kind of
// change, with a folder of its own for its configuration. Made once for the process.
class Machine {
public:
    Machine() {
        Poco::Data::SQLite::Connector::registerConnector();
        context().m_isRunningAsRoot = true;
        if (database().startup(fuzz::writeInput("system.db", ""), "").failed())
            std::abort();
        database().setExtensionDBSession(true);

        ProductPcdInfo record;
        record.specifier = "PLRO210";
        record.installPath = fuzz::folder() + "/Pelloro";
        record.getLocale(kLocale);
        record.version = "21.0.0";
        record.state = ProductState::Installed;
        m_product = std::make_shared<CProduct>(record,
                                               ProductTokens{{"productname", "Pelloro"},
                                                             {"$pelloro", "$installfolder"},
                                                             {"$pelloro/configuration", m_configuration},
                                                             {"$vantor", m_configuration}},
                                               11);
        if (m_product->initFromLumoConfig(kLocale) < 0)
            std::abort();
        m_product->m_locales = {kLocale};
    }

    ChangeOwner owner(HostRecord& record) const {
        return {"Ext", [this](const std::string&) { return Products{m_product}; }, std::nullopt, &record};
    }

    // The path of a host file below the fuzz folder.
    std::string relativePathOf(const HostFile& file) const { return m_relative + '/' + file.path; }

private:
    const std::string m_relative = std::string("Pelloro/user/") + kLocale + "/Configuration";
    const std::string m_configuration = fuzz::folder() + '/' + m_relative;
    std::shared_ptr<CProduct> m_product;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Machine machine;
    const auto input = fuzz::bytesOf(data, size);
    const auto separator = input.find(kSeparator);
    if (separator == std::string_view::npos)
        return 0;
    const std::string host(input.substr(0, separator));
    const std::string text(input.substr(separator + kSeparator.size()));
    CExtConfigurationChange changes;
    if (changes.parse(text) < 0)
        return 0;

    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& file : kHostFiles) {
        const auto written = file.kind == Kind::Text ? host : asWritten(host, file.kind);
        files.emplace_back(fuzz::writeInput(machine.relativePathOf(file), written), written);
    }
    HostRecord added(HostRecord::Use::Apply, {true, 1});
    changes.install(machine.owner(added));
    HostRecord taken(HostRecord::Use::Revert, {true, 1}, added.entries());
    changes.unInstall(machine.owner(taken));
    clearReturnDataList();

    const bool isXmlHeld = !bringsElementWithoutId(text);
    for (size_t index = 0; index < files.size(); ++index) {
        const auto& [path, before] = files[index];
        const auto after = contentOf(path);
        const bool isText = kHostFiles[index].kind == Kind::Text;
        if (isText ? linesOf(after) != linesOf(before) : isXmlHeld && after != before) {
            std::fprintf(stderr, "%s did not come back:\n%s\n---- but is:\n%s\n", kHostFiles[index].path,
                         before.c_str(), after.c_str());
            std::abort();
        }
    }
    return 0;
}

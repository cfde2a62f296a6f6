/*
 * Parses XML into a document tree or into a handler's events, within limits on size, depth,
 * elements, entities and expansion. Both ways build a GuardedReader, which sits as a filter
 * between Poco's parser and the receiver, while its Feed supplies the text in pieces. Each event
 * is counted before it is passed on, and it also tells the feed that the parser is getting ahead.
 * A broken limit throws and so ends the parse.
 */
#include "platform/Xml.h"

#include <array>
#include <cerrno>
#include <istream>

#include <Poco/DOM/DOMBuilder.h>
#include <Poco/Exception.h>
#include <Poco/SAX/DeclHandler.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/SAX/SAXParser.h>
#include <Poco/SAX/XMLFilterImpl.h>
#include <Poco/XML/XMLException.h>

#include "platform/FileDescriptor.h"

namespace platform::xml {

// As a kind of XMLException it is also caught by code that handles parse errors in general.
POCO_IMPLEMENT_EXCEPTION(TooManyElementsException, Poco::XML::XMLException, "Too many elements")

namespace {

using Poco::XML::XMLReader;

// What a document may yield: no encoding grows more than this on its way to UTF-8, and entities get the allowance.
constexpr size_t kMaxGrowth = 3;
// The allowance lets small documents use entities freely: a text of 100 bytes may yield 100 * 3 +
// 1048576 = 1048876 bytes.
constexpr size_t kEntityAllowance = 1 << 20;

void require(bool holds, const char* violation) {
    if (!holds)
        throw Poco::XML::XMLException(violation);
}

// Hands the text to the parser piece by piece. The parser scans unfinished markup anew with every piece, so its time
// grows with the square of the markup's length unless that is bounded.
class Feed : public std::streambuf {
public:
    // Only a view is kept, so the text must outlive the feed.
    explicit Feed(std::string_view text) : m_rest(text) {}

    void noteProgress() { m_sinceProgress = 0; }

private:
    int_type underflow() override {
        if (m_rest.empty())
            return traits_type::eof();
        // The sum grows with each piece and returns to 0 with each reported event. It passes the
        // limit only when the parser has taken in that much without completing anything.
        require(m_sinceProgress <= kMaxMarkupSize, "A tag, comment or prolog is too long");

        const size_t size = m_rest.copy(m_piece.data(), m_piece.size());
        m_rest.remove_prefix(size);
        m_sinceProgress += size;
        setg(m_piece.data(), m_piece.data(), m_piece.data() + size);
        return traits_type::to_int_type(m_piece.front());
    }

    std::string_view m_rest;
    std::array<char, 4096> m_piece{};
    size_t m_sinceProgress = 0;
};

// A reader of one text that holds the parser's events against the limits before it passes them on.
class GuardedReader : public Poco::XML::XMLFilterImpl,
                      private Poco::XML::DeclHandler,
                      private Poco::XML::LexicalHandler {
public:
    GuardedReader(std::string_view text, Namespaces namespaces, size_t maxElements = SIZE_MAX)
        : m_feed(text), m_maxYield(text.size() * kMaxGrowth + kEntityAllowance), m_maxElements(maxElements) {
        require(text.size() <= kMaxDocumentSize, "The document is too large");
        // A stream swallows what its buffer throws and merely sets badbit. With this mask it
        // throws the exception on, so the limit in underflow ends the parse instead of looking
        // like the end of the text.
        m_stream.exceptions(std::ios::badbit);
        m_parser.setFeature(FEATURE_NAMESPACES, namespaces == Namespaces::On);
        // Keeps qualified names and xmlns attributes in the events even when namespaces are
        // processed.
        m_parser.setFeature(FEATURE_NAMESPACE_PREFIXES, true);
        // Entities that refer to other files or addresses are not loaded, so parsing reads nothing
        // but the given text.
        m_parser.setFeature(FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
        m_parser.setFeature(FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
        // The property travels as void*, and the parser casts it back to this very base. The bases
        // lie at different addresses within the object, so the cast must name the right one.
        m_parser.setProperty(PROPERTY_DECLARATION_HANDLER, static_cast<DeclHandler*>(this));
        m_parser.setProperty(PROPERTY_LEXICAL_HANDLER, static_cast<LexicalHandler*>(this));
        // From here on the filter passes settings to the parser and, when parsing starts, makes
        // itself the receiver of its content events.
        setParent(&m_parser);
    }

    Poco::XML::InputSource* source() { return &m_source; }

    // The counter is raised before it is checked, so it stays above the limit after the failure:
    // with a limit of 100, the 101st element leaves it at 101.
    bool hasTooManyElements() const { return m_elements > m_maxElements; }

    // The lexical events pass through the guard too, since comments are markup.
    using XMLFilterImpl::setProperty;
    // The receiver's lexical handler is kept here; handed to the parser, it would replace the
    // guard, and comments would go uncounted.
    void setProperty(const std::string& propertyId, void* value) override {
        if (propertyId == PROPERTY_LEXICAL_HANDLER)
            m_lexical = static_cast<LexicalHandler*>(value);
        else
            XMLFilterImpl::setProperty(propertyId, value);
    }

private:
    void startElement(const std::string& uri, const std::string& localName, const std::string& qname,
                      const Poco::XML::Attributes& attributes) override {
        require(++m_depth <= kMaxDepth, "Elements are nested too deeply");
        require(++m_elements <= m_maxElements, "The document has too many elements");
        // Names count because a tree stores them per element. With namespaces on, <a:b x="12">
        // adds 3 + 1 for the names and 2 + 1 for the attribute.
        count(qname.size() + localName.size());
        // The extra 1 makes empty attributes count too. Default values from a document type
        // declaration are among the attributes, though the tag does not spell them out.
        for (int index = 0; index < attributes.getLength(); ++index)
            count(attributes.getValue(index).size() + 1);
        XMLFilterImpl::startElement(uri, localName, qname, attributes);
    }

    void endElement(const std::string& uri, const std::string& localName, const std::string& qname) override {
        --m_depth;
        // An end tag yields no text but is finished markup, so it resets the feed without going
        // through count.
        m_feed.noteProgress();
        XMLFilterImpl::endElement(uri, localName, qname);
    }

    void characters(const char* text, int start, int length) override {
        // Text from an entity arrives here each time the entity is used, which is how repeated
        // expansion reaches the limit.
        count(static_cast<size_t>(length));
        XMLFilterImpl::characters(text, start, length);
    }

    void processingInstruction(const std::string& target, const std::string& data) override {
        count(target.size() + data.size());
        XMLFilterImpl::processingInstruction(target, data);
    }

    void comment(const char* text, int start, int length) override {
        count(static_cast<size_t>(length));
        // The handler is optional: a reader without one still counts comments and then drops them.
        if (m_lexical)
            m_lexical->comment(text, start, length);
    }

    void startDTD(const std::string& name, const std::string& publicId, const std::string& systemId) override {
        if (m_lexical)
            m_lexical->startDTD(name, publicId, systemId);
    }

    void endDTD() override {
        if (m_lexical)
            m_lexical->endDTD();
    }

    void startEntity(const std::string& name) override {
        if (m_lexical)
            m_lexical->startEntity(name);
    }

    void endEntity(const std::string& name) override {
        if (m_lexical)
            m_lexical->endEntity(name);
    }

    void startCDATA() override {
        if (m_lexical)
            m_lexical->startCDATA();
    }

    void endCDATA() override {
        if (m_lexical)
            m_lexical->endCDATA();
    }

    // The parser recurses along a chain of entities, so a long one would exhaust the stack.
    void internalEntityDecl(const std::string&, const std::string&) override {
        require(++m_entities <= kMaxEntities, "Too many entities are declared");
    }

    // The interface demands these three, but no limit depends on them.
    void externalEntityDecl(const std::string&, const std::string*, const std::string&) override {}
    void elementDecl(const std::string&, const std::string&) override {}
    void attributeDecl(const std::string&, const std::string&, const std::string*, const std::string*) override {}

    void count(size_t size) {
        // Every counted event also shows the feed that the parser has moved on.
        m_feed.noteProgress();
        m_yield += size;
        require(m_yield <= m_maxYield, "The document expands too far");
    }

    // Members are built in this order, and the stream needs the feed as the source needs the
    // stream.
    Feed m_feed;
    std::istream m_stream{&m_feed};
    Poco::XML::InputSource m_source{m_stream};
    Poco::XML::SAXParser m_parser;
    const size_t m_maxYield;
    const size_t m_maxElements;
    size_t m_yield = 0;
    size_t m_elements = 0;
    int m_depth = 0;
    int m_entities = 0;
    LexicalHandler* m_lexical = nullptr;
};

}  // namespace

std::string readFile(const std::string& path) {
    auto text = path.empty() ? std::nullopt : readRegularFile(path, kMaxDocumentSize);
    if (!text) {
        // An oversized file is reported like an oversized text, as an XMLException; other failures
        // name the path in an OpenFileException.
        require(errno != EFBIG, "The document is too large");
        throw Poco::OpenFileException(path);
    }
    // Dereferencing the optional gives an lvalue, so without the move the whole text would be
    // copied.
    return std::move(*text);
}

Document parse(std::string_view text, Namespaces namespaces, size_t maxElements) {
    GuardedReader reader(text, namespaces, maxElements);
    try {
        // The builder registers itself with the reader as the handler of content and lexical
        // events, so the tree is built from guarded events only.
        return Poco::XML::DOMBuilder(reader).parse(reader.source());
    } catch (const Poco::Exception&) {
        // The parser hands on what its handlers throw as a parse error of its own.
        if (reader.hasTooManyElements())
            throw TooManyElementsException(std::to_string(maxElements));
        throw;
    }
}

Document parseFile(const std::string& path, Namespaces namespaces) {
    return parse(readFile(path), namespaces);
}

void parse(std::string_view text, Handler& handler) {
    // The number of elements is not limited here, as no tree is kept; the other limits hold.
    GuardedReader reader(text, Namespaces::On);
    reader.setContentHandler(&handler);
    // This calls the guard's own setProperty, which expects exactly this base behind the void*.
    reader.setProperty(XMLReader::PROPERTY_LEXICAL_HANDLER, static_cast<Poco::XML::LexicalHandler*>(&handler));
    reader.parse(reader.source());
}

void parseFile(const std::string& path, Handler& handler) {
    parse(readFile(path), handler);
}

std::vector<Poco::XML::Element*> childElements(const Poco::XML::Node& parent, std::string_view name) {
    std::vector<Poco::XML::Element*> elements;
    // Only direct children are looked at, and nodeName includes the prefix: "b" does not find
    // "a:b". The pointers belong to the document and are valid no longer than it.
    for (auto* child = parent.firstChild(); child; child = child->nextSibling())
        if (child->nodeType() == Poco::XML::Node::ELEMENT_NODE && child->nodeName() == name)
            elements.push_back(static_cast<Poco::XML::Element*>(child));
    return elements;
}

std::optional<std::string> findAttribute(const Poco::XML::Element& element, const std::string& name) {
    // getAttribute gives an empty text for an absent attribute, so this check is what tells absent
    // from empty.
    if (!element.hasAttribute(name))
        return std::nullopt;
    return element.getAttribute(name);
}

const std::string* findValue(const Poco::XML::Attributes& attributes, std::string_view localName) {
    // Prefixes are ignored, empty values are passed over, and the last match wins: a:id="1"
    // b:id="2" id="" gives "2". The result points into the attributes and must not be kept beyond
    // them.
    for (int index = attributes.getLength() - 1; index >= 0; --index)
        if (attributes.getLocalName(index) == localName && !attributes.getValue(index).empty())
            return &attributes.getValue(index);
    return nullptr;
}

}  // namespace platform::xml

// The one way to parse XML, whoever wrote it. Nothing but the given text is ever read. A text that is not well-formed,
// uses an external entity, is swollen by its entities or passes a limit ends promptly in a Poco::Exception.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/SAX/Attributes.h>
#include <Poco/SAX/ContentHandler.h>
#include <Poco/SAX/LexicalHandler.h>
#include <Poco/XML/XMLException.h>

namespace platform::xml {

inline constexpr size_t kMaxDocumentSize = 32 << 20;
inline constexpr size_t kMaxMarkupSize = 1 << 20;  // of one tag, comment or prolog; text and CDATA may be longer
inline constexpr int kMaxDepth = 500;
inline constexpr int kMaxEntities = 500;

// A document with more elements than its reader allows.
POCO_DECLARE_EXCEPTION(, TooManyElementsException, Poco::XML::XMLException)

// With Off a prefix is part of a plain name and needs no declaration.
enum class Namespaces { On, Off };

using Document = Poco::AutoPtr<Poco::XML::Document>;

// Receives a document's events, and ignores those that it does not override.
class Handler : public Poco::XML::ContentHandler, public Poco::XML::LexicalHandler {
public:
    using Attributes = Poco::XML::Attributes;

    void setDocumentLocator(const Poco::XML::Locator*) override {}
    void startDocument() override {}
    void endDocument() override {}
    void startElement(const std::string& /*uri*/, const std::string& /*localName*/, const std::string& /*qname*/,
                      const Attributes&) override {}
    void endElement(const std::string& /*uri*/, const std::string& /*localName*/,
                    const std::string& /*qname*/) override {}
    void characters(const char*, int /*start*/, int /*length*/) override {}
    void ignorableWhitespace(const char*, int, int) override {}
    void processingInstruction(const std::string&, const std::string&) override {}
    void startPrefixMapping(const std::string&, const std::string&) override {}
    void endPrefixMapping(const std::string&) override {}
    void skippedEntity(const std::string&) override {}
    void startDTD(const std::string&, const std::string&, const std::string&) override {}
    void endDTD() override {}
    void startEntity(const std::string&) override {}
    void endEntity(const std::string&) override {}
    void startCDATA() override {}
    void endCDATA() override {}
    void comment(const char*, int, int) override {}
};

// The bytes of a regular file, read as readRegularFile does. Throws a Poco::FileException when there is none that can
// be read, and another Poco::Exception for one that is too large.
std::string readFile(const std::string& path);

// The tree, with its white space and comments. It always has a root element. Past `maxElements` the parse ends in a
// TooManyElementsException, before the tree grows further.
Document parse(std::string_view text, Namespaces namespaces = Namespaces::On, size_t maxElements = SIZE_MAX);
Document parseFile(const std::string& path, Namespaces namespaces = Namespaces::On);

// Sends the events to the handler, with namespaces on. What the handler throws passes through.
void parse(std::string_view text, Handler& handler);
void parseFile(const std::string& path, Handler& handler);

// The children of exactly that name, in order. They belong to the document.
std::vector<Poco::XML::Element*> childElements(const Poco::XML::Node& parent, std::string_view name);

// For where an absent attribute differs from an empty one.
std::optional<std::string> findAttribute(const Poco::XML::Element& element, const std::string& name);

// The value of the last attribute of that local name that is not empty; null when there is none.
const std::string* findValue(const Poco::XML::Attributes& attributes, std::string_view localName);

}  // namespace platform::xml

#include "platform/PropertyList.h"

#include <algorithm>
#include <utility>

#include "platform/FileDescriptor.h"
#include "platform/Xml.h"

namespace platform {
namespace {

using Kind = PropertyList::Kind;
using Poco::XML::XMLString;

Kind kindOf(const XMLString& element) {
    if (element == "string")
        return Kind::Text;
    if (element == "array")
        return Kind::Array;
    return element == "dict" ? Kind::Dictionary : Kind::Other;
}

class Builder : public xml::Handler {
public:
    std::optional<PropertyList> takeRoot() {
        auto& values = m_open.front().items;
        return values.size() == 1 ? std::optional(std::move(values.front())) : std::nullopt;
    }

private:
    void startElement(const XMLString&, const XMLString& element, const XMLString&, const Attributes&) override {
        if (element != "plist")
            m_open.push_back({kindOf(element), std::exchange(m_nextKey, {})});
    }

    void characters(const char* text, int start, int length) override {
        if (auto& value = m_open.back(); value.kind == Kind::Text || value.kind == Kind::Other)
            value.text.append(text + start, static_cast<size_t>(length));
    }

    void endElement(const XMLString&, const XMLString& element, const XMLString&) override {
        if (element == "plist")
            return;
        auto value = std::move(m_open.back());
        m_open.pop_back();
        if (element == "key")
            m_nextKey = std::move(value.text);
        else
            m_open.back().items.push_back(std::move(value));
    }

    std::vector<PropertyList> m_open{{Kind::Array}};  // the first one stands for the document
    std::string m_nextKey;
};

const PropertyList* memberOf(const PropertyList& dictionary, std::string_view name, Kind kind) {
    if (dictionary.kind != Kind::Dictionary)
        return nullptr;
    const auto found = std::ranges::find(dictionary.items, name, &PropertyList::key);
    return found != dictionary.items.end() && found->kind == kind ? &*found : nullptr;
}

}  // namespace

std::optional<PropertyList> PropertyList::parse(std::string_view bytes) {
    // A list that is embedded in a binary file may be padded with zero bytes.
    if (bytes.starts_with("<?xml"))
        bytes = bytes.substr(0, bytes.find('\0'));
    try {
        Builder builder;
        xml::parse(bytes, builder);
        return builder.takeRoot();
    } catch (const Poco::Exception&) {
        return std::nullopt;
    }
}

std::optional<PropertyList> PropertyList::load(const std::string& path) {
    const auto bytes = readFile(path);
    return bytes ? parse(*bytes) : std::nullopt;
}

std::optional<std::string> PropertyList::textOf(std::string_view name) const {
    const auto* member = memberOf(*this, name, Kind::Text);
    return member ? std::optional(member->text) : std::nullopt;
}

const std::vector<PropertyList>* PropertyList::arrayOf(std::string_view name) const {
    const auto* member = memberOf(*this, name, Kind::Array);
    return member ? &member->items : nullptr;
}

}  // namespace platform

#include "hostconfig/changes/XmlTree.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace CORVANE_KIVO::xml {
namespace {

using Poco::XML::Node;
using Names = std::multiset<std::string>;

Element* asElement(Node* node) {
    return node->nodeType() == Node::ELEMENT_NODE ? static_cast<Element*>(node) : nullptr;
}

const std::string& idOf(const Element& element) {
    return element.getAttribute(kId);
}

// The first child of each id.
std::unordered_map<std::string, Element*> childrenById(const Element& parent) {
    std::unordered_map<std::string, Element*> children;
    for (auto* child : childElements(parent))
        children.emplace(idOf(*child), child);
    return children;
}

// Gathers the descendants that are reached without passing an id. False when an element with an id was met.
bool collectAnonymous(const Element& parent, Names& names) {
    bool areAllAnonymous = true;
    for (const auto* child : childElements(parent)) {
        const bool isAnonymous = idOf(*child).empty();
        if (isAnonymous)
            names.insert(child->nodeName());
        if (!isAnonymous || !collectAnonymous(*child, names))
            areAllAnonymous = false;
    }
    return areAllAnonymous;
}

void splitChildren(Element& target, const Element& source) {
    const auto brought = childrenById(source);
    for (auto* child : childElements(target)) {
        const auto same = brought.find(idOf(*child));
        if (same == brought.end())
            continue;
        if (!same->first.empty()) {
            splitTree(*child, *same->second);
        } else if (child->hasChildNodes()) {
            for (const auto* candidate : childElements(source))
                if (idOf(*candidate).empty())
                    splitChildren(*child, *candidate);
        }
    }
}

}  // namespace

std::vector<Element*> childElements(const Node& parent) {
    std::vector<Element*> elements;
    for (auto* child = parent.firstChild(); child; child = child->nextSibling())
        if (auto* element = asElement(child))
            elements.push_back(element);
    return elements;
}

Element* findElement(const std::string& value, const Element& parent, const std::string& key) {
    if (value.empty())
        return nullptr;
    for (auto* child : childElements(parent)) {
        if (child->getAttribute(key) == value)
            return child;
        if (auto* found = findElement(value, *child, key))
            return found;
    }
    return nullptr;
}

Node* insertCopy(Node& source, Node& parent, Node* reference) {
    Poco::AutoPtr<Node> copy = parent.ownerDocument()->importNode(&source, true);
    return parent.insertBefore(copy, reference);
}

void removeTextAfter(Element& element) {
    if (auto* next = element.nextSibling(); next && next->nodeType() == Node::TEXT_NODE)
        element.parentNode()->removeChild(next);
}

void mergeTree(Element& target, const Element& source) {
    auto present = childrenById(target);
    for (auto* child = source.firstChild(); child; child = child->nextSibling()) {
        const auto* element = asElement(child);
        if (!element)
            insertCopy(*child, target, nullptr);
        else if (auto*& same = present[idOf(*element)])
            mergeTree(*same, *element);
        else
            same = asElement(insertCopy(*child, target, nullptr));
    }
}

void splitTree(Element& target, const Element& source) {
    splitChildren(target, source);
    Names left;
    Names brought;
    collectAnonymous(source, brought);
    if (collectAnonymous(target, left) && std::ranges::includes(brought, left))
        target.parentNode()->removeChild(&target);
}

}  // namespace CORVANE_KIVO::xml

#include "hostconfig/changes/XmlTree.h"

#include <algorithm>
#include <deque>
#include <set>
#include <sstream>
#include <unordered_map>

#include <Poco/DOM/DOMWriter.h>

#include "hostconfig/changes/HostRecord.h"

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

// Neither an element with an id: such nodes go with the element with an id next to them.
bool isUnnamed(const Node& node) {
    const auto* element = node.nodeType() == Node::ELEMENT_NODE ? static_cast<const Element*>(&node) : nullptr;
    return !element || idOf(*element).empty();
}

Element* childWithId(const Element& parent, const std::string& id) {
    for (auto* child : childElements(parent))
        if (idOf(*child) == id)
            return child;
    return nullptr;
}

Element* firstUnnamedChild(const Element& parent) {
    for (auto* child : childElements(parent))
        if (idOf(*child).empty())
            return child;
    return nullptr;
}

bool isBlank(const Node& node) {
    return node.nodeType() == Node::TEXT_NODE && node.nodeValue().find_first_not_of(" \t\r\n") == std::string::npos;
}

// The unnamed nodes in front of the element, back to the previous element with an id.
std::deque<Node*> leadOf(const Node& element) {
    std::deque<Node*> lead;
    for (auto* node = element.previousSibling(); node && isUnnamed(*node); node = node->previousSibling())
        lead.push_front(node);
    return lead;
}

// The unnamed nodes behind the last element with an id, but for the white space that closes its parent.
std::deque<Node*> tailOf(const Node& element) {
    std::deque<Node*> tail;
    for (auto* node = element.nextSibling(); node; node = node->nextSibling()) {
        if (!isUnnamed(*node))
            return {};
        tail.push_back(node);
    }
    if (!tail.empty() && isBlank(*tail.back()))
        tail.pop_back();
    return tail;
}

std::string textOf(const Node& node) {
    Poco::XML::DOMWriter writer;
    std::ostringstream text;
    writer.writeNode(text, const_cast<Node*>(&node));  // NOLINT(cppcoreguidelines-pro-type-const-cast): only read
    return text.str();
}

bool isSame(const Node& one, const Node& other) {
    return one.nodeType() == other.nodeType() && textOf(one) == textOf(other);
}

// What became of one child with an id in a recorded merge or split.
enum class Outcome {
    Absent,  // the target has no such child, and gets none
    Moved,   // it came or went together with the unnamed nodes around it
    Kept,    // the target's child stays, and the change's own descends into it
};

// The frame of mergeRecorded and splitRecorded. `visit` handles each child of `source` that has an id, given the
// target's child with that id or null. The unnamed elements in front of a child that the target keeps, and behind the
// last child unless that moved, cannot be told from the host's: `descend` takes each into the target's first unnamed
// child, so that the text and comments around them are neither added again nor taken away.
template <typename Visit, typename Descend>
void walkNamed(Element& target, const Element& source, const Visit& visit, const Descend& descend) {
    const auto descendAll = [&](const Node* from, const Node* end) {
        for (const auto* node = from; node != end; node = node->nextSibling()) {
            if (auto* into = firstUnnamedChild(target); into && node->nodeType() == Node::ELEMENT_NODE)
                descend(*into, static_cast<const Element&>(*node));
        }
    };
    const Node* lastNamed = nullptr;
    auto outcome = Outcome::Absent;
    for (auto* child = source.firstChild(); child; child = child->nextSibling()) {
        if (isUnnamed(*child))
            continue;
        outcome = visit(childWithId(target, idOf(static_cast<const Element&>(*child))), *child);
        if (outcome == Outcome::Kept)
            descendAll(lastNamed ? lastNamed->nextSibling() : source.firstChild(), child);
        lastNamed = child;
    }
    if (outcome != Outcome::Moved)
        descendAll(lastNamed ? lastNamed->nextSibling() : source.firstChild(), nullptr);
}

void addWithRun(Element& target, Node& element) {
    auto* closing = target.lastChild() && isBlank(*target.lastChild()) ? target.lastChild() : nullptr;
    for (auto* node : leadOf(element))
        insertCopy(*node, target, closing);
    insertCopy(element, target, closing);
    for (auto* node : tailOf(element))
        insertCopy(*node, target, closing);
}

// Each node of the run goes only while its copy is still there: what the host changed beside it stays.
void removeWithRun(Element& element, const Element& source) {
    auto& parent = *element.parentNode();
    const auto lead = leadOf(source);
    for (auto index = lead.size(); index-- > 0;) {
        auto* node = element.previousSibling();
        if (!node || !isSame(*node, *lead[index]))
            break;
        parent.removeChild(node);
    }
    for (const auto* copied : tailOf(source)) {
        auto* node = element.nextSibling();
        if (!node || !isSame(*node, *copied))
            break;
        parent.removeChild(node);
    }
    if (!lead.empty() && lead.front()->nodeType() == Node::TEXT_NODE)
        parent.removeChild(&element);
    else
        removeElement(element, Space::Before);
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

void mergeRecorded(Element& target, const Element& source, FileEntries& entries) {
    const auto visit = [&](Element* present, Node& child) {
        const auto& element = static_cast<const Element&>(child);
        const auto& id = idOf(element);
        if (present) {
            entries.found(id);
            mergeRecorded(*present, element, entries);
            return Outcome::Kept;
        }
        if (!entries.mayAdd(id))
            return Outcome::Absent;
        addWithRun(target, child);
        entries.added(id);
        return Outcome::Moved;
    };
    walkNamed(target, source, visit,
              [&](Element& into, const Element& unnamed) { mergeRecorded(into, unnamed, entries); });
}

void splitRecorded(Element& target, const Element& source, const FileEntries& entries) {
    const auto visit = [&](Element* present, const Node& child) {
        const auto& element = static_cast<const Element&>(child);
        if (!present)
            return Outcome::Absent;
        if (entries.mayRemove(idOf(element))) {
            removeWithRun(*present, element);
            return Outcome::Moved;
        }
        splitRecorded(*present, element, entries);
        return Outcome::Kept;
    };
    walkNamed(target, source, visit,
              [&](Element& from, const Element& unnamed) { splitRecorded(from, unnamed, entries); });
}

void removeElement(Element& element, Space space) {
    auto& parent = *element.parentNode();
    if (auto* blank = space == Space::Before ? element.previousSibling() : element.nextSibling();
        blank && isBlank(*blank))
        parent.removeChild(blank);
    parent.removeChild(&element);
}

}  // namespace CORVANE_KIVO::xml

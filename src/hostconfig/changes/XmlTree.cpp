#include "hostconfig/changes/XmlTree.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <unordered_map>

#include <Poco/DOM/DOMWriter.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/NodeAppender.h>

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

// Splits the children, and tells whether `target` itself goes.
bool splitAndJudge(Element& target, const Element& source) {
    splitChildren(target, source);
    Names left;
    Names brought;
    collectAnonymous(source, brought);
    return collectAnonymous(target, left) && std::ranges::includes(brought, left);
}

// A deep copy that belongs to the document of `parent`.
Poco::AutoPtr<Node> importCopy(const Node& source, const Node& parent) {
    return parent.ownerDocument()->importNode(const_cast<Node*>(&source), true);  // NOLINT: only read
}

// Neither an element with an id: such nodes go with the element with an id next to them.
bool isUnnamed(const Node& node) {
    const auto* element = node.nodeType() == Node::ELEMENT_NODE ? static_cast<const Element*>(&node) : nullptr;
    return !element || idOf(*element).empty();
}

bool isBlank(const Node& node) {
    return node.nodeType() == Node::TEXT_NODE && node.nodeValue().find_first_not_of(" \t\r\n") == std::string::npos;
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

// The unnamed nodes that came with one element of a change: those in front of it back to the previous element with an
// id, and for the last such element those behind it but for the white space that closes its parent.
struct Run {
    std::vector<const Node*> lead;
    std::vector<const Node*> tail;
};

// A parent's children for the length of one walk. The tree finds a neighbour, and adds or removes a child, by a walk
// from the first child, so a walk that did so for each of many children would take the square of their number; here
// each takes constant time, and the tree gets the result at once when the walk ends.
class Siblings {
public:
    explicit Siblings(Element& parent) : m_parent(parent) {
        for (auto* child = parent.firstChild(); child; child = child->nextSibling())
            link(child);
        if (!m_nodes.empty() && isBlank(*m_nodes.back().node))
            m_closing = m_nodes.size() - 1;
    }

    Node* previous(const Node& node) const { return nodeAt(m_nodes[m_places.at(&node)].previous); }
    Node* next(const Node& node) const { return nodeAt(m_nodes[m_places.at(&node)].next); }

    Element* firstUnnamed() const {
        for (auto place = m_first; place != kNone; place = m_nodes[place].next) {
            if (auto* element = asElement(m_nodes[place].node); element && idOf(*element).empty())
                return element;
        }
        return nullptr;
    }

    void remove(Node& node) {
        const auto& [self, previous, next] = m_nodes[m_places.at(&node)];
        (previous == kNone ? m_first : m_nodes[previous].next) = next;
        (next == kNone ? m_last : m_nodes[next].previous) = previous;
        m_isChanged = true;
    }

    // A copy goes before the white space that closes the parent.
    Node* add(const Node& source, Index& index) {
        auto* copy = m_copies.emplace_back(importCopy(source, m_parent)).get();
        link(copy, m_closing);
        index.add(*copy);
        m_isChanged = true;
        return copy;
    }

    // The children leave the parent and come back in their new order.
    void finish() {
        if (!m_isChanged)
            return;
        std::vector<Poco::AutoPtr<Node>> children;
        for (auto place = m_first; place != kNone; place = m_nodes[place].next)
            children.emplace_back(m_nodes[place].node, true);
        while (auto* child = m_parent.firstChild())
            m_parent.removeChild(child);
        Poco::XML::NodeAppender appender(&m_parent);
        for (auto& child : children)
            appender.appendChild(child.get());
    }

private:
    static constexpr size_t kNone = SIZE_MAX;

    struct Place {
        Node* node;
        size_t previous;
        size_t next;
    };

    Node* nodeAt(size_t place) const { return place == kNone ? nullptr : m_nodes[place].node; }

    // Before the child at `before`, or at the end.
    void link(Node* node, size_t before = kNone) {
        const auto place = m_nodes.size();
        const auto previous = before == kNone ? m_last : m_nodes[before].previous;
        m_nodes.push_back({node, previous, before});
        m_places.emplace(node, place);
        (previous == kNone ? m_first : m_nodes[previous].next) = place;
        (before == kNone ? m_last : m_nodes[before].previous) = place;
    }

    Element& m_parent;
    std::vector<Place> m_nodes;
    std::unordered_map<const Node*, size_t> m_places;
    std::vector<Poco::AutoPtr<Node>> m_copies;
    size_t m_first = kNone;
    size_t m_last = kNone;
    size_t m_closing = kNone;
    bool m_isChanged = false;
};

// What became of one child with an id in a recorded merge or split.
enum class Outcome {
    Absent,  // the target has no such child, and gets none
    Moved,   // it came or went together with the unnamed nodes around it
    Kept,    // the target's child stays, and the change's own descends into it
};

// The frame of mergeRecorded and splitRecorded. `visit` handles each child of `source` that has an id, given the
// target's children, the slot of the target's child with that id, which it updates when it adds or removes that child,
// and the child's run. The unnamed elements in front of a child that the target keeps, and behind the last child unless
// that moved, cannot be told from the host's: `descend` takes each into the target's first unnamed child, so that the
// text and comments around them are neither added again nor taken away.
template <typename Visit, typename Descend>
void walkNamed(Element& target, const Element& source, const Visit& visit, const Descend& descend) {
    Siblings siblings(target);
    const auto descendAll = [&](const Node* from, const Node* end) {
        for (const auto* node = from; node != end; node = node->nextSibling()) {
            if (auto* into = siblings.firstUnnamed(); into && node->nodeType() == Node::ELEMENT_NODE)
                descend(*into, static_cast<const Element&>(*node));
        }
    };
    const Node* lastNamed = nullptr;
    for (auto* child = source.firstChild(); child; child = child->nextSibling())
        if (!isUnnamed(*child))
            lastNamed = child;

    auto children = childrenById(target);
    const Node* previousNamed = nullptr;
    auto outcome = Outcome::Absent;
    Run run;
    for (auto* child = source.firstChild(); child; child = child->nextSibling()) {
        if (isUnnamed(*child)) {
            run.lead.push_back(child);
            continue;
        }
        if (child == lastNamed) {
            for (const auto* node = child->nextSibling(); node; node = node->nextSibling())
                run.tail.push_back(node);
            if (!run.tail.empty() && isBlank(*run.tail.back()))
                run.tail.pop_back();
        }
        const auto& element = static_cast<const Element&>(*child);
        outcome = visit(siblings, children[idOf(element)], element, run);
        if (outcome == Outcome::Kept)
            descendAll(previousNamed ? previousNamed->nextSibling() : source.firstChild(), child);
        previousNamed = child;
        run.lead.clear();
    }
    if (outcome != Outcome::Moved)
        descendAll(previousNamed ? previousNamed->nextSibling() : source.firstChild(), nullptr);
    siblings.finish();
}

// Whether something inside `target` must outlive the change: an element that the change did not bring, or one that
// another enabled extension holds.
bool holdsOthers(const Element& target, const Element& source, const FileEntries& entries) {
    const auto brought = childrenById(source);
    std::vector<const Element*> unnamed;
    for (const auto* child : childElements(source))
        if (idOf(*child).empty())
            unnamed.push_back(child);
    auto nextUnnamed = unnamed.begin();
    for (const auto* child : childElements(target)) {
        const auto& id = idOf(*child);
        if (id.empty()) {
            nextUnnamed = std::find_if(nextUnnamed, unnamed.end(),
                                       [&](const Element* own) { return own->nodeName() == child->nodeName(); });
            if (nextUnnamed == unnamed.end() || holdsOthers(*child, **nextUnnamed++, entries))
                return true;
            continue;
        }
        const auto same = brought.find(id);
        if (same == brought.end() || entries.isHeldByOthers(id) || holdsOthers(*child, *same->second, entries))
            return true;
    }
    return false;
}

Element* addWithRun(Siblings& siblings, const Element& element, const Run& run, Index& index) {
    for (const auto* node : run.lead)
        siblings.add(*node, index);
    auto* copy = asElement(siblings.add(element, index));
    for (const auto* node : run.tail)
        siblings.add(*node, index);
    return copy;
}

// Each node of the run goes only while its copy is still there: what the host changed beside it stays.
void removeWithRun(Siblings& siblings, Element& element, const Run& run) {
    for (auto index = run.lead.size(); index-- > 0;) {
        auto* node = siblings.previous(element);
        if (!node || !isSame(*node, *run.lead[index]))
            break;
        siblings.remove(*node);
    }
    for (const auto* copied : run.tail) {
        auto* node = siblings.next(element);
        if (!node || !isSame(*node, *copied))
            break;
        siblings.remove(*node);
    }
    if (run.lead.empty() || run.lead.front()->nodeType() != Node::TEXT_NODE) {
        if (auto* blank = siblings.previous(element); blank && isBlank(*blank))
            siblings.remove(*blank);
    }
    siblings.remove(element);
}

// Takes out of `target` what the change brought and may take back. Inside an element that the change added (`isOwn`)
// that is all that it brought but for what another enabled extension holds; elsewhere only what its record holds.
void splitRecorded(Element& target, const Element& source, const FileEntries& entries, bool isOwn) {
    const auto visit = [&](Siblings& siblings, Element*& present, const Element& element, const Run& run) {
        if (!present)
            return Outcome::Absent;
        const auto& id = idOf(element);
        const bool isAdded = isOwn ? !entries.isHeldByOthers(id) : entries.mayRemove(id);
        if (isAdded && !holdsOthers(*present, element, entries)) {
            removeWithRun(siblings, *present, run);
            present = nullptr;
            return Outcome::Moved;
        }
        splitRecorded(*present, element, entries, isAdded);
        return Outcome::Kept;
    };
    walkNamed(target, source, visit,
              [&](Element& from, const Element& unnamed) { splitRecorded(from, unnamed, entries, isOwn); });
}

}  // namespace

Index::Index(Element& root, std::string key) : m_root(root), m_key(std::move(key)) {
    for (auto* child = root.firstChild(); child; child = child->nextSibling())
        add(*child);
}

Index::Found Index::locate(const std::string& value) const {
    if (value.empty())
        return {};
    const auto found = m_byValue.find(value);
    if (found == m_byValue.end())
        return {};
    if (const auto& [first, more] = found->second; isPresent(*first.element))
        return first;
    for (const auto& one : found->second.more) {
        if (isPresent(*one.element))
            return one;
    }
    return {};
}

// Walks the subtree in document order without recursion, since a package may nest deeply.
void Index::add(Node& subtree) {
    for (auto* node = &subtree; node;) {
        if (auto* element = asElement(node); element && !element->getAttribute(m_key).empty()) {
            const Found one{element, m_count++};
            if (auto [entry, isNew] = m_byValue.try_emplace(element->getAttribute(m_key), Entry{one}); !isNew)
                entry->second.more.push_back(one);
        }
        if (node->firstChild()) {
            node = node->firstChild();
            continue;
        }
        while (node != &subtree && !node->nextSibling())
            node = node->parentNode();
        node = node == &subtree ? nullptr : node->nextSibling();
    }
}

bool Index::isPresent(const Element& element) const {
    for (const Node* node = &element; node; node = node->parentNode()) {
        if (m_removed && m_removed->contains(node))
            return false;
        if (node != &element && (node == &m_root || node == m_pending))
            return true;
    }
    return false;
}

Insertion::Insertion(Index& index, Node& parent, Node* reference)
    : m_index(index),
      m_parent(parent),
      m_reference(reference),
      m_copies(parent.ownerDocument()->createDocumentFragment()) {
    m_index.m_pending = m_copies.get();
}

Insertion::~Insertion() {
    m_index.m_pending = nullptr;
}

void Insertion::add(const Node& source) {
    Poco::AutoPtr<Node> copy = importCopy(source, m_parent);
    m_copies->insertBefore(copy, m_copies->firstChild());
    m_index.add(*copy);
}

void Insertion::finish() {
    m_index.m_pending = nullptr;
    if (m_copies->hasChildNodes())
        m_parent.insertBefore(m_copies, m_reference);
}

Removal::Removal(Index& index) : m_index(index) {
    m_index.m_removed = &m_removed;
}

Removal::~Removal() {
    m_index.m_removed = nullptr;
}

Removal::Links& Removal::linksOf(const Node& node) {
    if (const auto found = m_links.find(&node); found != m_links.end())
        return found->second;
    auto* parent = node.parentNode();
    m_parents.push_back(parent);
    m_firstOf[parent] = parent->firstChild();
    Node* previous = nullptr;
    for (auto* child = parent->firstChild(); child; previous = child, child = child->nextSibling())
        m_links[child] = {previous, child->nextSibling()};
    return m_links.at(&node);
}

void Removal::remove(Node& node) {
    const auto [previous, next] = linksOf(node);
    (previous ? m_links.at(previous).next : m_firstOf.at(node.parentNode())) = next;
    if (next)
        m_links.at(next).previous = previous;
    m_links.erase(&node);
    m_removed.insert(&node);
    m_taken.emplace_back(&node, true);
}

void Removal::finish() {
    for (auto* parent : m_parents) {
        std::vector<Poco::AutoPtr<Node>> kept;
        for (auto* child = m_firstOf.at(parent); child; child = m_links.at(child).next)
            kept.emplace_back(child, true);
        while (auto* child = parent->firstChild())
            parent->removeChild(child);
        if (auto* element = asElement(parent)) {
            Poco::XML::NodeAppender appender(element);
            for (auto& child : kept)
                appender.appendChild(child.get());
        } else {
            for (auto& child : kept)
                parent->appendChild(child);
        }
    }
    m_parents.clear();
    m_firstOf.clear();
    m_links.clear();
}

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

Node* insertCopy(const Node& source, Node& parent, Node* reference, Index& index) {
    auto* copy = parent.insertBefore(importCopy(source, parent), reference);
    index.add(*copy);
    return copy;
}

void removeTextAfter(Element& element) {
    if (auto* next = element.nextSibling(); next && next->nodeType() == Node::TEXT_NODE)
        element.parentNode()->removeChild(next);
}

void removeTextAfter(Element& element, Removal& removal) {
    if (auto* next = removal.next(element); next && next->nodeType() == Node::TEXT_NODE)
        removal.remove(*next);
}

void mergeTree(Element& target, const Element& source, Index& index) {
    auto present = childrenById(target);
    Poco::XML::NodeAppender appender(&target);
    std::vector<Poco::AutoPtr<Node>> copies;
    const auto append = [&](const Node& child) {
        auto* copy = copies.emplace_back(importCopy(child, target)).get();
        appender.appendChild(copy);
        index.add(*copy);
        return copy;
    };
    for (auto* child = source.firstChild(); child; child = child->nextSibling()) {
        const auto* element = asElement(child);
        if (!element)
            append(*child);
        else if (auto*& same = present[idOf(*element)])
            mergeTree(*same, *element, index);
        else
            same = asElement(append(*child));
    }
}

void splitTree(Element& target, const Element& source) {
    if (splitAndJudge(target, source))
        target.parentNode()->removeChild(&target);
}

void splitTree(Element& target, const Element& source, Removal& removal) {
    if (splitAndJudge(target, source))
        removal.remove(target);
}

void mergeRecorded(Element& target, const Element& source, FileEntries& entries, Index& index) {
    const auto visit = [&](Siblings& siblings, Element*& present, const Element& element, const Run& run) {
        const auto& id = idOf(element);
        if (present) {
            entries.found(id);
            mergeRecorded(*present, element, entries, index);
            return Outcome::Kept;
        }
        if (!entries.mayAdd(id))
            return Outcome::Absent;
        present = addWithRun(siblings, element, run, index);
        entries.added(id);
        return Outcome::Moved;
    };
    walkNamed(target, source, visit,
              [&](Element& into, const Element& unnamed) { mergeRecorded(into, unnamed, entries, index); });
}

void removeElement(Element& element, Space space, Removal& removal) {
    if (auto* blank = space == Space::Before ? removal.previous(element) : removal.next(element);
        blank && isBlank(*blank))
        removal.remove(*blank);
    removal.remove(element);
}

void takeBackRecorded(Element& found, const Element& source, const FileEntries& entries, Space space,
                      Removal& removal) {
    const auto& id = idOf(source);
    if (entries.mayRemove(id) && !holdsOthers(found, source, entries))
        removeElement(found, space, removal);
    else
        splitRecorded(found, source, entries, entries.mayRemove(id));
}

}  // namespace CORVANE_KIVO::xml

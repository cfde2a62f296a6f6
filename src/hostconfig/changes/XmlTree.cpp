#include "hostconfig/changes/XmlTree.h"

#include <algorithm>
#include <limits>
#include <set>

#include <Poco/DOM/DOMException.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/NamedNodeMap.h>
#include <Poco/DOM/NodeAppender.h>
#include <Poco/DOM/Text.h>

#include "hostconfig/changes/HostRecord.h"

namespace CORVANE_KIVO::xml {
namespace {

using Poco::XML::Text;

Element* asElement(Node* node) {
    return node && node->nodeType() == Node::ELEMENT_NODE ? static_cast<Element*>(node) : nullptr;
}

const Element* asElement(const Node* node) {
    return node && node->nodeType() == Node::ELEMENT_NODE ? static_cast<const Element*>(node) : nullptr;
}

// How many children the document may keep in its pool of those that it gave up.
constexpr size_t kPoolSize = 4096;

// What the writer makes of a node: markup, text, character data, or nothing at all.
enum class Kind { Markup, Text, Data, Nothing };

Kind kindOf(const Node& node) {
    switch (node.nodeType()) {
    case Node::TEXT_NODE:
        return node.nodeValue().empty() ? Kind::Nothing : Kind::Text;
    case Node::CDATA_SECTION_NODE:
        return node.nodeValue().empty() ? Kind::Nothing : Kind::Data;
    default:
        return Kind::Markup;
    }
}

// A missing node stands for the parent's own start or end tag.
bool isMarkup(const Node* node) {
    return !node || kindOf(*node) == Kind::Markup;
}

bool isText(const Node* node) {
    return node && node->nodeType() == Node::TEXT_NODE;
}

bool isBlank(const Node& node) {
    return node.nodeType() == Node::TEXT_NODE && node.nodeValue().find_first_not_of(" \t\r\n") == std::string::npos;
}

// The line break and indentation that the writer puts in front of a tag at that depth below the root.
std::string layoutAt(int depth) {
    return '\n' + std::string(static_cast<size_t>(depth), '\t');
}

Poco::AutoPtr<Node> layoutNode(const Node& parent, int depth) {
    return parent.ownerDocument()->createTextNode(layoutAt(depth));
}

// A deep copy that belongs to the document of `parent`.
Poco::AutoPtr<Node> importCopy(const Node& source, const Node& parent) {
    return parent.ownerDocument()->importNode(const_cast<Node*>(&source), true);  // NOLINT: only read
}

// The children of one element laid out; the document gets them only when that changes them.
void layOutChildren(Element& element, int depth) {
    std::vector<Poco::AutoPtr<Node>> children;
    bool isChanged = false;
    auto before = Kind::Markup;  // the start tag
    for (auto* child = element.firstChild(); child; child = child->nextSibling()) {
        const auto kind = kindOf(*child);
        if (kind == Kind::Nothing) {
            isChanged = true;
            continue;
        }
        if (kind == Kind::Text && !children.empty() && children.back()->nodeType() == Node::TEXT_NODE) {
            static_cast<Text&>(*children.back()).appendData(child->nodeValue());
            isChanged = true;
            continue;
        }
        if (kind == Kind::Markup && before == Kind::Markup) {
            children.push_back(layoutNode(element, depth + 1));
            isChanged = true;
        }
        children.emplace_back(child, true);
        before = kind;
    }
    if (!children.empty() && before == Kind::Markup) {
        children.push_back(layoutNode(element, depth));
        isChanged = true;
    }
    if (!isChanged)
        return;
    while (auto* child = element.firstChild())
        element.removeChild(child);
    Poco::XML::NodeAppender appender(&element);
    for (auto& child : children)
        appender.appendChild(child.get());
}

bool hasSameAttributes(const Element& one, const Element& other) {
    const Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = one.attributes();
    const Poco::AutoPtr<Poco::XML::NamedNodeMap> others = other.attributes();
    if (attributes->length() != others->length())
        return false;
    for (unsigned long index = 0; index < attributes->length(); ++index) {
        const auto* attribute = attributes->item(index);
        if (!other.hasAttribute(attribute->nodeName()) ||
            other.getAttribute(attribute->nodeName()) != attribute->nodeValue())
            return false;
    }
    return true;
}

// Whether a node of the tree is a copy of a node of a change, but for the white space between elements, which the
// writer may have given it.
bool isSame(const Tree& tree, const Node& node, const Node& source) {
    if (node.nodeType() != source.nodeType() || node.nodeName() != source.nodeName())
        return false;
    const auto* element = asElement(&node);
    if (!element)
        return node.nodeValue() == source.nodeValue();
    if (!hasSameAttributes(*element, static_cast<const Element&>(source)))
        return false;
    const auto* child = tree.first(node);
    const auto* sourceChild = source.firstChild();
    for (;; child = tree.next(*child), sourceChild = sourceChild->nextSibling()) {
        while (child && isBlank(*child))
            child = tree.next(*child);
        while (sourceChild && isBlank(*sourceChild))
            sourceChild = sourceChild->nextSibling();
        if (!child || !sourceChild)
            return !child && !sourceChild;
        if (!isSame(tree, *child, *sourceChild))
            return false;
    }
}

// ---- The road of an extension that keeps no record: an element without an id is the same as any other one ----

const std::string& idOf(const Element& element) {
    return element.getAttribute(kId);
}

// Gathers the descendants that are reached without passing an id. False when an element with an id was met.
bool collectAnonymous(const Tree& tree, const Element& parent, std::multiset<std::string>& names) {
    bool areAllAnonymous = true;
    for (const auto* child : tree.elements(parent)) {
        const bool isAnonymous = idOf(*child).empty();
        if (isAnonymous)
            names.insert(child->nodeName());
        if (!isAnonymous || !collectAnonymous(tree, *child, names))
            areAllAnonymous = false;
    }
    return areAllAnonymous;
}

bool collectAnonymous(const Element& parent, std::multiset<std::string>& names) {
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

// The first child of each id.
std::unordered_map<std::string, const Element*> childrenById(const Element& parent) {
    std::unordered_map<std::string, const Element*> children;
    for (const auto* child : childElements(parent))
        children.emplace(idOf(*child), child);
    return children;
}

bool splitAndJudge(Tree& tree, Element& target, const Element& source);

void splitChildren(Tree& tree, Element& target, const Element& source) {
    const auto brought = childrenById(source);
    for (auto* child : tree.elements(target)) {
        const auto same = brought.find(idOf(*child));
        if (same == brought.end())
            continue;
        if (!same->first.empty()) {
            if (splitAndJudge(tree, *child, *same->second))
                tree.remove(*child);
        } else if (tree.first(*child)) {
            for (const auto* candidate : childElements(source))
                if (idOf(*candidate).empty())
                    splitChildren(tree, *child, *candidate);
        }
    }
}

// Splits the children, and tells whether `target` itself goes.
bool splitAndJudge(Tree& tree, Element& target, const Element& source) {
    splitChildren(tree, target, source);
    std::multiset<std::string> left;
    std::multiset<std::string> brought;
    collectAnonymous(source, brought);
    return collectAnonymous(tree, target, left) && std::ranges::includes(brought, left);
}

// ---- The road of an extension that keeps a record: an element with an "id", empty or not, is known by it ----

const std::string* keyOf(const Element& element) {
    return element.hasAttribute(kId) ? &element.getAttribute(kId) : nullptr;
}

bool isNamed(const Node& node) {
    const auto* element = asElement(&node);
    return element && element->hasAttribute(kId);
}

// The unnamed nodes that came with one element of a change: those in front of it back to the previous element with an
// id, and for the last such element those behind it but for the white space that closes its parent.
struct Run {
    std::vector<const Node*> lead;
    std::vector<const Node*> tail;
};

struct NamedChild {
    const Element* element;
    Run run;
};

struct SourceChildren {
    std::vector<NamedChild> named;
    std::vector<const Node*> behind;  // all that stands behind the last named child
};

SourceChildren childrenOf(const Element& source) {
    SourceChildren children;
    Run run;
    for (const auto* child = source.firstChild(); child; child = child->nextSibling()) {
        if (!isNamed(*child)) {
            run.lead.push_back(child);
            continue;
        }
        const auto& element = static_cast<const Element&>(*child);
        children.named.push_back({&element, std::move(run)});
        run = {};
    }
    children.behind = std::move(run.lead);
    if (!children.named.empty()) {
        auto& tail = children.named.back().run.tail;
        tail = children.behind;
        if (!tail.empty() && isBlank(*tail.back()))
            tail.pop_back();
    }
    return children;
}

std::unordered_map<std::string, Element*> namedChildren(const Tree& tree, const Element& parent) {
    std::unordered_map<std::string, Element*> children;
    for (auto* child : tree.elements(parent)) {
        if (const auto* key = keyOf(*child))
            children.emplace(*key, child);
    }
    return children;
}

Element* firstUnnamed(const Tree& tree, const Element& parent) {
    for (auto* child : tree.elements(parent)) {
        if (!keyOf(*child))
            return child;
    }
    return nullptr;
}

// Whether something inside `target` must outlive the change: an element that the change did not bring, or one that
// another enabled extension holds.
bool holdsOthers(const Tree& tree, const Element& target, const Element& source, const FileEntries& entries) {
    std::unordered_map<std::string, const Element*> brought;
    std::vector<const Element*> unnamed;
    for (const auto* child : childElements(source)) {
        if (const auto* key = keyOf(*child))
            brought.emplace(*key, child);
        else
            unnamed.push_back(child);
    }
    const auto place = placeOf(target, kId);
    auto nextUnnamed = unnamed.begin();
    for (const auto* child : tree.elements(target)) {
        const auto* key = keyOf(*child);
        if (!key) {
            nextUnnamed = std::find_if(nextUnnamed, unnamed.end(),
                                       [&](const Element* own) { return own->nodeName() == child->nodeName(); });
            if (nextUnnamed == unnamed.end() || holdsOthers(tree, *child, **nextUnnamed++, entries))
                return true;
            continue;
        }
        const auto same = brought.find(*key);
        if (same == brought.end() || entries.isElementHeldByOthers(*key, place) ||
            holdsOthers(tree, *child, *same->second, entries))
            return true;
    }
    return false;
}

// Takes out the element with what came with it, and the writer's line breaks between them and on a side where they
// met markup, as far as each is still there: what the host put beside it since stays. A text that came with it at the
// edge, and met a text, is cut from that text.
void takeOutWithRun(Tree& tree, Element& element, const Run& run, Side side) {
    Node* from = &element;
    Node* to = &element;
    Node* frontText = nullptr;
    Node* backText = nullptr;
    const auto step = [&](Node*& end, const Node& expected, bool isEdge, bool meetsMarkup, bool isFront) {
        const auto neighbour = [&](const Node& node) { return isFront ? tree.previous(node) : tree.next(node); };
        auto* candidate = neighbour(*end);
        if (candidate && isBlank(*candidate) && kindOf(expected) == Kind::Markup && kindOf(*end) == Kind::Markup)
            candidate = neighbour(*candidate);
        if (candidate && isSame(tree, *candidate, expected)) {
            end = candidate;
            return true;
        }
        auto* joined = neighbour(*end);
        const auto& own = expected.nodeValue();
        if (isEdge && !meetsMarkup && isText(joined) && expected.nodeType() == Node::TEXT_NODE) {
            const auto& text = joined->nodeValue();
            if (text.size() > own.size() && (isFront ? text.ends_with(own) : std::string_view(text).starts_with(own)))
                (isFront ? frontText : backText) = joined;
        }
        return false;
    };
    bool isWhole = true;
    for (auto index = run.lead.size(); isWhole && index-- > 0;)
        isWhole = step(from, *run.lead[index], index == 0, side.markupBefore, true);
    if (isWhole && side.markupBefore && kindOf(*from) == Kind::Markup) {
        if (auto* before = tree.previous(*from); before && isBlank(*before))
            from = before;
    }
    isWhole = true;
    for (size_t index = 0; isWhole && index < run.tail.size(); ++index)
        isWhole = step(to, *run.tail[index], index + 1 == run.tail.size(), side.markupAfter, false);
    if (isWhole && side.markupAfter && kindOf(*to) == Kind::Markup) {
        if (auto* after = tree.next(*to); after && isBlank(*after))
            to = after;
    }
    if (frontText)
        tree.cutEnd(*frontText, run.lead.front()->nodeValue().size());
    if (backText)
        tree.cutStart(*backText, run.tail.back()->nodeValue().size());
    tree.remove(*from, *to);
}

// Takes out of `target` what the change brought and may take back, in the reverse order of the merge. Inside an
// element that the change added (`isOwn`) that is all that it brought but for what another enabled extension holds;
// elsewhere only what its record holds.
bool isFirstNamer(Namers& namers, const Element& source) {
    const auto* namer = namers.firstOf(source.getAttribute(kId));
    return !namer || namer == &source;
}

void splitRecorded(Tree& tree, Element& target, const Element& source, const FileEntries& entries, bool isOwn,
                   Namers& namers) {
    const auto children = childrenOf(source);
    const auto place = placeOf(target, kId);
    auto present = namedChildren(tree, target);
    const auto descend = [&](const std::vector<const Node*>& nodes) {
        for (auto index = nodes.size(); index-- > 0;) {
            auto* into = firstUnnamed(tree, target);
            if (const auto* unnamed = asElement(nodes[index]); unnamed && into)
                splitRecorded(tree, *into, *unnamed, entries, isOwn, namers);
        }
    };
    const auto isTakenOut = [&](const NamedChild& child, Element* found) {
        const auto& id = *keyOf(*child.element);
        const bool isAdded = isOwn ? !entries.isElementHeldByOthers(id, place) : entries.mayRemoveElement(id, place);
        return isAdded && isFirstNamer(namers, *child.element) && !holdsOthers(tree, *found, *child.element, entries);
    };
    const auto* last = children.named.empty() ? nullptr : &children.named.back();
    if (!last || !present[*keyOf(*last->element)] || !isTakenOut(*last, present[*keyOf(*last->element)]))
        descend(children.behind);
    for (auto index = children.named.size(); index-- > 0;) {
        const auto& child = children.named[index];
        const auto& id = *keyOf(*child.element);
        auto*& found = present[id];
        if (!found)
            continue;
        if (isTakenOut(child, found)) {
            takeOutWithRun(tree, *found, child.run, Side::of(entries.sideOf(id, place).value_or('b')));
            found = nullptr;
            continue;
        }
        const bool isAdded = isOwn ? !entries.isElementHeldByOthers(id, place) : entries.mayRemoveElement(id, place);
        descend(child.run.lead);
        splitRecorded(tree, *found, *child.element, entries, isAdded, namers);
    }
}

}  // namespace

// The first added of each key stays first among its equals.
const void* Namers::firstOf(std::string_view key) {
    if (!m_isSorted) {
        std::ranges::stable_sort(m_namers, {}, &std::pair<std::string_view, const void*>::first);
        m_isSorted = true;
    }
    const auto found = std::ranges::lower_bound(m_namers, key, {}, &std::pair<std::string_view, const void*>::first);
    return found != m_namers.end() && found->first == key ? found->second : nullptr;
}

char Side::code() const {
    if (markupBefore)
        return markupAfter ? 'e' : 'b';
    return markupAfter ? 'a' : 'i';
}

Side Side::of(char code) {
    return {code == 'b' || code == 'e', code == 'a' || code == 'e'};
}

void layOut(Element& element, int depth) {
    std::vector<std::pair<Element*, int>> pending{{&element, depth}};
    while (!pending.empty()) {
        const auto [parent, level] = pending.back();
        pending.pop_back();
        layOutChildren(*parent, level);
        for (auto* child = parent->firstChild(); child; child = child->nextSibling())
            if (auto* childElement = asElement(child))
                pending.emplace_back(childElement, level + 1);
    }
}

std::string placeOf(const Node& parent, const std::string& key) {
    const auto* element = asElement(&parent);
    if (!element)
        return "<";
    if (const auto value = findAttribute(*element, key))
        return '#' + *value;
    return '<' + element->nodeName();
}

Neighbours neighboursOf(Tree& tree, const Element& element, const std::string& key) {
    const auto nameOf = [&](Node* node, bool isAfter) {
        while (node && node->nodeType() != Node::ELEMENT_NODE)
            node = isAfter ? tree.next(*node) : tree.previous(*node);
        return node ? placeOf(*node, key) : std::string();
    };
    return {nameOf(tree.previous(element), false), nameOf(tree.next(element), true)};
}

bool hasSameTag(const Element& one, const Element& other) {
    return one.nodeName() == other.nodeName() && hasSameAttributes(one, other);
}

Tree::Tree(Element& root) : m_root(root) {
    layOut(root, 0);
}

Node* Tree::parent(const Node& node) const {
    const auto found = m_links.find(&node);
    return found != m_links.end() ? found->second.parent : node.parentNode();
}

Node* Tree::first(const Node& parent) const {
    const auto found = m_children.find(&parent);
    return found != m_children.end() ? found->second.first : parent.firstChild();
}

Node* Tree::last(const Node& parent) {
    return touch(const_cast<Node&>(parent)).last;  // NOLINT(cppcoreguidelines-pro-type-const-cast): only linked
}

Node* Tree::next(const Node& node) const {
    const auto found = m_links.find(&node);
    return found != m_links.end() ? found->second.next : node.nextSibling();
}

Node* Tree::previous(const Node& node) {
    auto* parentNode = parent(node);
    if (!parentNode)
        return nullptr;
    touch(*parentNode);
    return m_links.at(&node).previous;
}

std::vector<Element*> Tree::elements(const Node& parent, std::string_view name) const {
    std::vector<Element*> elements;
    for (auto* child = first(parent); child; child = next(*child)) {
        if (auto* element = asElement(child); element && (name.empty() || element->nodeName() == name))
            elements.push_back(element);
    }
    return elements;
}

Side Tree::insert(Node& parent, Node* reference, std::vector<Poco::AutoPtr<Node>> copies) {
    if (parent.nodeType() != Node::ELEMENT_NODE)
        throw Poco::XML::DOMException(Poco::XML::DOMException::HIERARCHY_REQUEST_ERR);
    touch(parent);
    auto* left = reference ? previous(*reference) : last(parent);
    const Side side{isMarkup(left), isMarkup(reference)};
    const int depth = depthOf(parent);
    Node* at = left;
    for (auto& copy : copies) {
        if (auto* element = asElement(copy.get()))
            layOut(*element, depth + 1);
        const auto kind = kindOf(*copy);
        if (kind == Kind::Nothing)
            continue;
        if (kind == Kind::Text && isText(at)) {
            static_cast<Text&>(*at).appendData(copy->nodeValue());
            continue;
        }
        if (kind == Kind::Markup && isMarkup(at))
            addLayout(parent, reference, depth + 1);
        m_kept.push_back(copy);
        link(*copy, parent, reference);
        at = copy.get();
    }
    if (at != left) {
        if (kindOf(*at) == Kind::Markup && isMarkup(reference)) {
            addLayout(parent, reference, reference ? depth + 1 : depth);
        } else if (isText(at) && isText(reference)) {
            static_cast<Text&>(*reference).insertData(0, at->nodeValue());
            unlink(*at);
        }
    }
    return side;
}

void Tree::remove(Node& first, Node& last) {
    auto* parentNode = parent(first);
    if (!parentNode)
        return;
    touch(*parentNode);
    auto* left = previous(first);
    auto* right = next(last);
    for (auto* node = &first; node;) {
        auto* following = next(*node);
        m_kept.emplace_back(node, true);
        unlink(*node);
        if (node == &last)
            break;
        node = following;
    }
    mend(left, right);
}

void Tree::cutEnd(Node& text, size_t count) {
    const auto& value = text.nodeValue();
    if (count >= value.size())
        return remove(text);
    text.setNodeValue(value.substr(0, value.size() - count));
}

void Tree::cutStart(Node& text, size_t count) {
    const auto& value = text.nodeValue();
    if (count >= value.size())
        return remove(text);
    text.setNodeValue(value.substr(count));
}

// The document keeps each child that it gives up in a pool until it goes itself. What this gives up is kept here or by
// its new parent, so the pool is emptied as it goes.
void Tree::finish() {
    auto& pool = m_root.ownerDocument()->autoReleasePool();
    for (auto* parentNode : m_touched) {
        std::vector<Poco::AutoPtr<Node>> children;
        for (auto* child = m_children.at(parentNode).first; child; child = m_links.at(child).next)
            children.emplace_back(child, true);
        for (size_t count = 1; auto* child = parentNode->firstChild(); ++count) {
            parentNode->removeChild(child);
            if (count % kPoolSize == 0)
                pool.release();
        }
        pool.release();
        if (auto* element = asElement(parentNode)) {
            Poco::XML::NodeAppender appender(element);
            for (auto& child : children)
                appender.appendChild(child.get());
        } else {
            for (auto& child : children)
                parentNode->appendChild(child);
        }
    }
    m_touched.clear();
    m_children.clear();
    m_links.clear();
}

Tree::Ends& Tree::touch(Node& parent) {
    auto [found, isNew] = m_children.try_emplace(&parent);
    if (!isNew)
        return found->second;
    Node* previousChild = nullptr;
    for (auto* child = parent.firstChild(); child; child = child->nextSibling()) {
        m_links[child] = {&parent, previousChild, child->nextSibling()};
        if (!previousChild)
            found->second.first = child;
        previousChild = child;
    }
    found->second.last = previousChild;
    m_touched.push_back(&parent);
    return found->second;
}

void Tree::link(Node& node, Node& parent, Node* reference) {
    auto& ends = touch(parent);
    auto* before = reference ? m_links.at(reference).previous : ends.last;
    m_links[&node] = {&parent, before, reference};
    (before ? m_links.at(before).next : ends.first) = &node;
    (reference ? m_links.at(reference).previous : ends.last) = &node;
}

void Tree::unlink(Node& node) {
    auto& links = m_links.at(&node);
    auto& ends = m_children.at(links.parent);
    (links.previous ? m_links.at(links.previous).next : ends.first) = links.next;
    (links.next ? m_links.at(links.next).previous : ends.last) = links.previous;
    links = {};
}

int Tree::depthOf(const Node& node) const {
    int depth = 0;
    for (const auto* at = &node; at && at != &m_root; at = parent(*at))
        ++depth;
    return depth;
}

void Tree::addLayout(Node& parent, Node* reference, int depth) {
    auto& layout = m_kept.emplace_back(layoutNode(parent, depth));
    link(*layout, parent, reference);
}

void Tree::mend(Node* left, Node* right) {
    if (isText(left) && isText(right)) {
        static_cast<Text&>(*left).appendData(right->nodeValue());
        m_kept.emplace_back(right, true);
        unlink(*right);
    }
}

Index::Index(Tree& tree, std::string key) : m_tree(tree), m_key(std::move(key)) {
    for (auto* child = root().firstChild(); child; child = child->nextSibling())
        add(*child);
}

Index::Found Index::locate(const std::string& value) const {
    const auto found = m_byValue.find(value);
    if (found == m_byValue.end())
        return {};
    if (const auto& [first, more] = found->second; isPresent(*first.element, value))
        return first;
    for (const auto& one : found->second.more) {
        if (isPresent(*one.element, value))
            return one;
    }
    return {};
}

Element* Index::findAdded(const std::string& value, const std::string& place,
                          const std::optional<Neighbours>& neighbours,
                          const std::function<bool(const Element&)>& isLike) const {
    const auto found = m_byValue.find(value);
    if (found == m_byValue.end())
        return nullptr;
    Element* likeThere = nullptr;
    Element* unlikeThere = nullptr;
    int likeness = -1;
    int unlikeness = -1;
    std::vector<Element*> likeElsewhere;
    const auto judge = [&](const Found& one) {
        auto* element = one.element;
        if (!isPresent(*element, value))
            return;
        const bool isThere = placeOf(*m_tree.parent(*element), m_key) == place;
        const bool isLikeIt = isLike(*element);
        if (!isThere) {
            if (isLikeIt)
                likeElsewhere.push_back(element);
            return;
        }
        int score = 0;
        if (neighbours) {
            const auto beside = neighboursOf(m_tree, *element, m_key);
            score = static_cast<int>(beside.first == neighbours->first) +
                    static_cast<int>(beside.second == neighbours->second);
        }
        auto& best = isLikeIt ? likeThere : unlikeThere;
        auto& bestScore = isLikeIt ? likeness : unlikeness;
        if (score > bestScore) {
            bestScore = score;
            best = element;
        }
    };
    judge(found->second.first);
    for (const auto& one : found->second.more)
        judge(one);
    if (likeThere)
        return likeThere;
    // One that the host has rewritten still stands beside what the extension's went in beside; the user's own that
    // stands elsewhere under that parent stays.
    if (likeElsewhere.empty())
        return !neighbours || unlikeness > 0 ? unlikeThere : nullptr;
    const auto* parent = place.starts_with('#') ? locate(place.substr(1)).element : nullptr;
    if (!parent)
        return likeElsewhere.front();
    return *std::ranges::min_element(likeElsewhere, {},
                                     [&](const Element* element) { return distance(*element, *parent); });
}

// The steps from one node up to the nearest ancestor that the two share, and down to the other.
size_t Index::distance(const Node& one, const Node& other) const {
    std::vector<const Node*> above;
    for (const auto* node = &one; node; node = m_tree.parent(*node))
        above.push_back(node);
    size_t steps = 0;
    for (const auto* node = &other; node; node = m_tree.parent(*node), ++steps) {
        if (const auto shared = std::ranges::find(above, node); shared != above.end())
            return steps + static_cast<size_t>(shared - above.begin());
    }
    return std::numeric_limits<size_t>::max();
}

// Walks the subtree in document order without recursion, since a package may nest deeply.
void Index::add(Node& subtree) {
    for (auto* node = &subtree; node;) {
        if (auto* element = asElement(node))
            take(*element);
        if (node->firstChild()) {
            node = node->firstChild();
            continue;
        }
        while (node != &subtree && !node->nextSibling())
            node = node->parentNode();
        node = node == &subtree ? nullptr : node->nextSibling();
    }
}

void Index::addRenamed(Element& element) {
    take(element);
}

void Index::take(Element& element) {
    if (!element.hasAttribute(m_key))
        return;
    const Found one{&element, m_count++};
    if (auto [entry, isNew] = m_byValue.try_emplace(element.getAttribute(m_key), Entry{one}); !isNew)
        entry->second.more.push_back(one);
}

// An element that was renamed since it was taken in is no longer found by the old value.
bool Index::isPresent(const Element& element, const std::string& value) const {
    if (!element.hasAttribute(m_key) || element.getAttribute(m_key) != value)
        return false;
    for (const auto* node = m_tree.parent(element); node; node = m_tree.parent(*node)) {
        if (node == &root())
            return true;
    }
    return false;
}

std::vector<const Element*> elementsBelow(const Element& element) {
    std::vector<const Element*> elements;
    std::vector<const Element*> pending{&element};
    while (!pending.empty()) {
        const auto* next = pending.back();
        pending.pop_back();
        elements.push_back(next);
        const auto children = childElements(*next);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return elements;
}

std::vector<Element*> childElements(const Node& parent) {
    std::vector<Element*> elements;
    for (auto* child = parent.firstChild(); child; child = child->nextSibling())
        if (auto* element = asElement(child))
            elements.push_back(element);
    return elements;
}

Element* insertCopy(const Element& source, Node& parent, Node* reference, Index& index, Side* side) {
    auto copy = importCopy(source, parent);
    auto& element = static_cast<Element&>(*copy);
    const auto placed = index.tree().insert(parent, reference, {std::move(copy)});
    if (side)
        *side = placed;
    index.add(element);
    return &element;
}

void removeTextAfter(Tree& tree, Element& element) {
    if (auto* next = tree.next(element); isText(next))
        tree.remove(*next);
}

void mergeTree(Element& target, const Element& source, Index& index) {
    auto& tree = index.tree();
    std::unordered_map<std::string, Element*> present;
    for (auto* child : tree.elements(target))
        present.emplace(idOf(*child), child);
    for (auto* child = source.firstChild(); child; child = child->nextSibling()) {
        const auto* element = asElement(child);
        if (element) {
            if (auto*& same = present[idOf(*element)]) {
                mergeTree(*same, *element, index);
                continue;
            }
        }
        auto copy = importCopy(*child, target);
        tree.insert(target, nullptr, {copy});
        index.add(*copy);
        if (element)
            present[idOf(*element)] = asElement(copy.get());
    }
}

void splitTree(Element& target, const Element& source, Tree& tree) {
    if (splitAndJudge(tree, target, source))
        tree.remove(target);
}

void mergeRecorded(Element& target, const Element& source, FileEntries& entries, Index& index) {
    auto& tree = index.tree();
    const auto children = childrenOf(source);
    const auto place = placeOf(target, kId);
    auto present = namedChildren(tree, target);
    auto* closing = tree.last(target);
    if (closing && !isBlank(*closing))
        closing = nullptr;
    // Such elements cannot be told from the host's: each goes into the first child without an id, so that the text
    // and comments around them are neither added again nor taken away.
    const auto descend = [&](const std::vector<const Node*>& nodes) {
        for (const auto* node : nodes) {
            auto* into = firstUnnamed(tree, target);
            if (const auto* unnamed = asElement(node); unnamed && into)
                mergeRecorded(*into, *unnamed, entries, index);
        }
    };
    bool hasLastMoved = false;
    for (const auto& child : children.named) {
        const auto& id = *keyOf(*child.element);
        auto*& found = present[id];
        hasLastMoved = !found;
        if (found) {
            entries.foundElement(id, place, 'b');
            mergeRecorded(*found, *child.element, entries, index);
            descend(child.run.lead);
            continue;
        }
        std::vector<Poco::AutoPtr<Node>> copies;
        for (const auto* node : child.run.lead)
            copies.push_back(importCopy(*node, target));
        copies.push_back(importCopy(*child.element, target));
        auto* copy = asElement(copies.back().get());
        for (const auto* node : child.run.tail)
            copies.push_back(importCopy(*node, target));
        const auto side = tree.insert(target, closing, copies);
        for (auto& added : copies)
            index.add(*added);
        found = copy;
        entries.addedElement(id, place, side.code(), neighboursOf(tree, *copy, kId));
        recordInside(*child.element, entries);
    }
    if (!hasLastMoved)
        descend(children.behind);
}

void recordInside(const Element& source, FileEntries& entries) {
    for (const auto* element : elementsBelow(source)) {
        if (const auto* key = keyOf(*element); key && element != &source) {
            const Side side{isMarkup(element->previousSibling()), isMarkup(element->nextSibling())};
            entries.addedElement(*key, placeOf(*element->parentNode(), kId), side.code());
        }
    }
}

void takeOut(Tree& tree, Element& element, Side side) {
    takeOutWithRun(tree, element, {}, side);
}

void takeBackRecorded(Element& found, const Element& source, const FileEntries& entries, Side side, Index& index,
                      Namers& namers, const std::optional<std::string>& place) {
    auto& tree = index.tree();
    const auto& id = source.getAttribute(kId);
    const bool mayRemove = entries.mayRemoveElement(id, place ? *place : placeOf(*tree.parent(found), kId));
    if (mayRemove && isFirstNamer(namers, source) && !holdsOthers(tree, found, source, entries))
        takeOut(tree, found, side);
    else
        splitRecorded(tree, found, source, entries, mayRemove, namers);
}

}  // namespace CORVANE_KIVO::xml

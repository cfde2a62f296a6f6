// Finding, adding and taking back elements in a host's XML file. Two elements are the same when their "id" is; their
// names play no part.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/Xml.h"

namespace CORVANE_KIVO {
class FileEntries;
}

namespace CORVANE_KIVO::xml {

using Poco::XML::Element;
using Poco::XML::Node;

inline constexpr char kId[] = "id";

std::vector<Element*> childElements(const Node& parent);

// The element and its descendants that are elements, in document order.
std::vector<const Element*> elementsBelow(const Element& element);

// By their keys, the elements of a file's changes that first name each: those that added what they name. All are
// added before the first is looked up. The keys are those of the changes, which outlive the call.
class Namers {
public:
    void add(std::string_view key, const void* namer) { m_namers.emplace_back(key, namer); }

    // Null when no change names the key.
    const void* firstOf(std::string_view key);

private:
    std::vector<std::pair<std::string_view, const void*>> m_namers;  // sorted at the first lookup
    bool m_isSorted = false;
};

// Where the writer's line breaks went beside what one edit added: it gives a line break and indentation to markup (a
// tag, comment or processing instruction) that follows no text, and to the end tag of a parent whose last child is
// markup. What was added met markup (or the parent's own tags) on a side, or text.
struct Side {
    bool markupBefore = false;
    bool markupAfter = false;

    // As a record keeps it: 'b', 'a', 'e' (both: into a parent without children) or 'i' (neither).
    char code() const;
    static Side of(char code);
};

// A host document as one edit sees it: as it will read back once it is written, with the writer's line breaks as text
// of their own and no two texts side by side, so that what an install adds a revert finds as it was added. Changes to
// a parent's children are kept here and given to the document at once by finish, since the document finds a
// neighbour, and a place to add or remove a child, by a walk from the parent's first child.
class Tree {
public:
    explicit Tree(Element& root);
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    Element& root() const { return m_root; }

    // Null for a node taken out, and for one not yet put in.
    Node* parent(const Node& node) const;
    Node* first(const Node& parent) const;
    Node* last(const Node& parent);
    Node* next(const Node& node) const;
    Node* previous(const Node& node);

    // The children that are elements, of that name unless it is empty.
    std::vector<Element*> elements(const Node& parent, std::string_view name = {}) const;

    // Puts the copies into `parent`, in their order, before `reference` (at the end when it is null), laid out as the
    // writer will lay them out. A text that meets a text joins it.
    Side insert(Node& parent, Node* reference, std::vector<Poco::AutoPtr<Node>> copies);

    // Takes out the nodes from `first` to `last`, children of one parent, and lays out what meets in their place.
    void remove(Node& first, Node& last);
    void remove(Node& node) { remove(node, node); }

    // Cuts that many characters from the end, or the start, of a text; one left empty goes.
    void cutEnd(Node& text, size_t count);
    void cutStart(Node& text, size_t count);

    // Gives the document the children of every parent that changed.
    void finish();

private:
    struct Links {
        Node* parent = nullptr;
        Node* previous = nullptr;
        Node* next = nullptr;
    };
    struct Ends {
        Node* first = nullptr;
        Node* last = nullptr;
    };

    // The parent's children as the document has them, the first time they are asked for.
    Ends& touch(Node& parent);
    void link(Node& node, Node& parent, Node* reference);
    void unlink(Node& node);
    int depthOf(const Node& node) const;
    // The writer's line break in front of a tag at that depth.
    void addLayout(Node& parent, Node* reference, int depth);
    // Two texts that meet become one, as they are read back. Markup that meets markup gets its line break when written.
    void mend(Node* left, Node* right);

    Element& m_root;
    std::unordered_map<const Node*, Links> m_links;
    std::unordered_map<const Node*, Ends> m_children;
    std::vector<Node*> m_touched;             // in the order first met
    std::vector<Poco::AutoPtr<Node>> m_kept;  // what was added and taken out, which an index may still name
};

// Lays out a subtree as the writer will, as Tree does; `depth` is that of `element` below the root.
void layOut(Element& element, int depth);

// How the parent of an element is known in a record: by its key, or by its name when it has none.
std::string placeOf(const Node& parent, const std::string& key);

// The elements before and after one among its siblings, known as placeOf knows a parent; empty where there is none.
using Neighbours = std::pair<std::string, std::string>;
Neighbours neighboursOf(Tree& tree, const Element& element, const std::string& key);

// Whether two elements have the same name and attributes, whatever lies inside them.
bool hasSameTag(const Element& one, const Element& other);

// The elements below a host document's root by the value of one attribute, made once for the edits of one call, so
// that a lookup takes constant time however large the file and the change. The edit hands it what it adds; what it
// removes is passed over, since it no longer lies below the root.
class Index {
public:
    Index(Tree& tree, std::string key = kId);

    Tree& tree() const { return m_tree; }
    Element& root() const { return m_tree.root(); }
    const std::string& key() const { return m_key; }

    // An element with the place where it was taken in: document order as the file was read, then the order added.
    struct Found {
        Element* element = nullptr;
        size_t position = 0;
    };

    // The first by that place that still lies below the root. An empty value finds nothing: no anchor is named so, and
    // a change that keeps no record knows no element by it.
    Found locate(const std::string& value) const;
    Element* find(const std::string& value) const { return value.empty() ? nullptr : locate(value).element; }

    // The same for an element that has the attribute at all, with an empty value too.
    Element* findNamed(const std::string& value) const { return locate(value).element; }

    // The element of that value that an edit added below a parent known as `place`, beside `neighbours` when they are
    // known: the one there that `isLike` takes for it, the likest by its neighbours; else the one like it nearest that
    // parent, wherever the host has moved it since; else one there that the host has rewritten, which stands beside
    // one of those neighbours (any one there when they are not known). Any other is the user's own.
    Element* findAdded(const std::string& value, const std::string& place, const std::optional<Neighbours>& neighbours,
                       const std::function<bool(const Element&)>& isLike) const;

    // Takes in the elements of a subtree that has just been added.
    void add(Node& subtree);

    // Takes in an element whose key has just changed. It is no longer found by the key that it had.
    void addRenamed(Element& element);

private:
    // Most values name one element, which needs no list of its own.
    struct Entry {
        Found first;
        std::vector<Found> more;
    };

    void take(Element& element);
    bool isPresent(const Element& element, const std::string& value) const;
    size_t distance(const Node& one, const Node& other) const;

    Tree& m_tree;
    const std::string m_key;
    std::unordered_map<std::string, Entry> m_byValue;
    size_t m_count = 0;
};

// Inserts a deep copy before `reference`, or as the last child when that is null, and returns the copy.
Element* insertCopy(const Element& source, Node& parent, Node* reference, Index& index, Side* side = nullptr);

// Removes the text that directly follows the element, if there is one.
void removeTextAfter(Tree& tree, Element& element);

// For an extension that keeps no record. Appends to `target`, at every depth, the elements that only `source` has, and
// all of the text and comments.
void mergeTree(Element& target, const Element& source, Index& index);

// For an extension that keeps no record. Takes out of `target` the elements that `source` has too, and then `target`
// itself unless it holds others. Children without an id may be the host's own, so they only go together with their
// parent.
void splitTree(Element& target, const Element& source, Tree& tree);

// The same as far as `entries` let them, for an extension that keeps a record, where an element with an "id", empty or
// not, is known by it and recorded with its place. A new element takes along the text, comments and elements without
// an id that stand in front of it in `source` (and, for the last one, behind it), and goes before the white space that
// closes `target`. What stands in front of an element that `target` has already is not added, so repeating a merge
// adds nothing.
void mergeRecorded(Element& target, const Element& source, FileEntries& entries, Index& index);

// Records, for an element of a change that went in whole, each element inside it that has an id, where it stands.
void recordInside(const Element& source, FileEntries& entries);

// Takes out an element that a change added by itself, with the writer's line breaks that came with it.
void takeOut(Tree& tree, Element& element, Side side);

// Takes back what mergeRecorded, or an insertion at `side`, added of one element of a change, found in the host's
// file. An element that the change added goes whole only when nothing lies inside it that the change did not bring
// (another extension's entry, or one that the user made) or that another enabled extension holds; otherwise it stays
// with those, and only the change's own content goes, with what it took along.
// Where several elements of the changes name one key, only the first of `namers` takes its element out. `place` is
// where the record has it, when the host may have moved it since.
void takeBackRecorded(Element& found, const Element& source, const FileEntries& entries, Side side, Index& index,
                      Namers& namers, const std::optional<std::string>& place = std::nullopt);

}  // namespace CORVANE_KIVO::xml

// Finding, adding and taking back elements in a host's XML file. Two elements are the same when their "id" is; their
// names play no part.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <Poco/DOM/DocumentFragment.h>

#include "foundation/Xml.h"

namespace CORVANE_KIVO {
class FileEntries;
}

namespace CORVANE_KIVO::xml {

using Poco::XML::Element;

inline constexpr char kId[] = "id";

std::vector<Element*> childElements(const Poco::XML::Node& parent);

// The elements below a host document's root by the value of one attribute, made once for one edit of the file, so
// that a lookup takes constant time however large the file and the change. The edit hands it what it adds; what it
// removes is passed over, since it no longer lies below the root.
class Index {
public:
    explicit Index(Element& root, std::string key = kId);

    Element& root() const { return m_root; }

    // An element with the place where it was taken in: document order as the file was read, then the order added.
    struct Found {
        Element* element = nullptr;
        size_t position = 0;
    };

    // The first by that place that still lies below the root or in a pending Insertion. An empty value finds nothing.
    Found locate(const std::string& value) const;
    Element* find(const std::string& value) const { return locate(value).element; }

    // Takes in the elements of a subtree that has just been added.
    void add(Poco::XML::Node& subtree);

private:
    friend class Insertion;
    friend class Removal;

    // Most values name one element, which needs no list of its own.
    struct Entry {
        Found first;
        std::vector<Found> more;
    };

    bool isPresent(const Element& element) const;

    Element& m_root;
    const std::string m_key;
    std::unordered_map<std::string, Entry> m_byValue;
    size_t m_count = 0;
    const Poco::XML::Node* m_pending = nullptr;
    const std::unordered_set<const Poco::XML::Node*>* m_removed = nullptr;
};

// Copies go before one reference, each before the one added before it, as a change's new elements do. They are put
// into the tree at once when it ends, since the tree would take a walk along the parent's children for each.
class Insertion {
public:
    Insertion(Index& index, Poco::XML::Node& parent, Poco::XML::Node* reference);
    Insertion(const Insertion&) = delete;
    Insertion& operator=(const Insertion&) = delete;
    ~Insertion();

    void add(const Poco::XML::Node& source);

    // Puts the copies into the tree; without it they are dropped.
    void finish();

private:
    Index& m_index;
    Poco::XML::Node& m_parent;
    Poco::XML::Node* m_reference;
    Poco::AutoPtr<Poco::XML::DocumentFragment> m_copies;
};

// Children taken out of their parents, which keep them until it ends, when each parent gets those that stay in one
// pass: the tree would take a walk along a parent's children for each one removed and for each neighbour found. Until
// then the index passes over what it took, and `previous` and `next` give the neighbours among the children that stay.
// A parent that it has met must not have its children changed otherwise until then; those of its children may.
class Removal {
public:
    explicit Removal(Index& index);
    Removal(const Removal&) = delete;
    Removal& operator=(const Removal&) = delete;
    ~Removal();

    Poco::XML::Node* previous(const Poco::XML::Node& node) { return linksOf(node).previous; }
    Poco::XML::Node* next(const Poco::XML::Node& node) { return linksOf(node).next; }
    void remove(Poco::XML::Node& node);

    // Takes the children out of the tree.
    void finish();

private:
    struct Links {
        Poco::XML::Node* previous = nullptr;
        Poco::XML::Node* next = nullptr;
    };

    // Links the parent's children the first time that one of them is asked for.
    Links& linksOf(const Poco::XML::Node& node);

    Index& m_index;
    std::unordered_map<const Poco::XML::Node*, Links> m_links;
    std::unordered_map<const Poco::XML::Node*, Poco::XML::Node*> m_firstOf;  // by parent, in the order first met
    std::vector<Poco::XML::Node*> m_parents;
    std::unordered_set<const Poco::XML::Node*> m_removed;
    std::vector<Poco::AutoPtr<Poco::XML::Node>> m_taken;
};

// The first descendant, in document order, whose `key` attribute has that value. An empty value finds nothing.
Element* findElement(const std::string& value, const Element& parent, const std::string& key = kId);

// Inserts a deep copy before `reference`, or as the last child when that is null, and returns the copy.
Poco::XML::Node* insertCopy(const Poco::XML::Node& source, Poco::XML::Node& parent, Poco::XML::Node* reference,
                            Index& index);

// Removes the text that directly follows the element, if there is one.
void removeTextAfter(Element& element);
void removeTextAfter(Element& element, Removal& removal);

// Appends to `target`, at every depth, the elements that only `source` has, and all of the text and comments.
void mergeTree(Element& target, const Element& source, Index& index);

// Takes out of `target` the elements that `source` has too, and then `target` itself unless it holds others. Children
// without an id may be the host's own, so they only go together with their parent.
void splitTree(Element& target, const Element& source);
void splitTree(Element& target, const Element& source, Removal& removal);

// The same as far as `entries` let them, for an extension that keeps a record; the ids are its entries. A new element
// takes along the text, comments and elements without an id that stand in front of it in `source` (and, for the last
// one, behind it), and goes before the white space that closes `target`. What stands in front of an element that
// `target` has already is not added, so repeating a merge adds nothing.
void mergeRecorded(Element& target, const Element& source, FileEntries& entries, Index& index);

// Where the writer put the line break and indentation of an element that came without any: before it when it went in
// after a neighbour, after it when it went in before one or at the end.
enum class Space { Before, After };

// Removes the element with the white space that the writer gave it, so that adding it again gives the same text.
void removeElement(Element& element, Space space, Removal& removal);

// Takes back what mergeRecorded added of one element of a change, found in the host's file. An element that the change
// added goes whole only when nothing lies inside it that the change did not bring (another extension's entry, or one
// that the user made) or that another enabled extension holds; otherwise it stays with those, and only the change's
// own content goes, with what it took along.
void takeBackRecorded(Element& found, const Element& source, const FileEntries& entries, Space space, Removal& removal);

}  // namespace CORVANE_KIVO::xml

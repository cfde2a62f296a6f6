// Finding, adding and taking back elements in a host's XML file. Two elements are the same when their "id" is; their
// names play no part.
#pragma once

#include <string>
#include <vector>

#include "foundation/Xml.h"

namespace CORVANE_KIVO {
class FileEntries;
}

namespace CORVANE_KIVO::xml {

using Poco::XML::Element;

inline constexpr char kId[] = "id";

std::vector<Element*> childElements(const Poco::XML::Node& parent);

// The first descendant, in document order, whose `key` attribute has that value. An empty value finds nothing.
Element* findElement(const std::string& value, const Element& parent, const std::string& key = kId);

// Inserts a deep copy before `reference`, or as the last child when that is null, and returns the copy.
Poco::XML::Node* insertCopy(Poco::XML::Node& source, Poco::XML::Node& parent, Poco::XML::Node* reference);

// Removes the text that directly follows the element, if there is one.
void removeTextAfter(Element& element);

// Appends to `target`, at every depth, the elements that only `source` has, and all of the text and comments.
void mergeTree(Element& target, const Element& source);

// Takes out of `target` the elements that `source` has too, and then `target` itself unless it holds others. Children
// without an id may be the host's own, so they only go together with their parent.
void splitTree(Element& target, const Element& source);

// The same as far as `entries` let them, for an extension that keeps a record; the ids are its entries. A new element
// takes along the text, comments and elements without an id that stand in front of it in `source` (and, for the last
// one, behind it), and goes before the white space that closes `target`. What stands in front of an element that
// `target` has already is not added, so repeating a merge adds nothing.
void mergeRecorded(Element& target, const Element& source, FileEntries& entries);

// Takes out what mergeRecorded added and the record lets go, together with what it took along.
void splitRecorded(Element& target, const Element& source, const FileEntries& entries);

// Where the writer put the line break and indentation of an element that came without any: before it when it went in
// after a neighbour, after it when it went in before one or at the end.
enum class Space { Before, After };

// Removes the element with the white space that the writer gave it, so that adding it again gives the same text.
void removeElement(Element& element, Space space);

}  // namespace CORVANE_KIVO::xml

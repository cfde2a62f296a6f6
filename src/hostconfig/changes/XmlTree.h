// Finding, adding and taking back elements in a host's XML file. Two elements are the same when their "id" is; their
// names play no part.
#pragma once

#include <string>
#include <vector>

#include "foundation/Xml.h"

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

}  // namespace CORVANE_KIVO::xml

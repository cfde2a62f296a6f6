// Where links lead, judged from their texts alone, as the system follows them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace NestoUtils::Links {

// The components of a path without the empty and "." ones; ".." stays only with `keepsUp`.
std::vector<std::string> componentsOf(std::string_view path, bool keepsUp = false);

// The components joined with "/", with `last` after them.
std::string joined(const std::vector<std::string>& components, const std::string& last = {});

// What the link at a path below a folder says, by the components of that path joined with "/"; null where there is
// no link known.
using LinkAt = std::function<const std::string*(const std::string& path)>;

// Whether the path, given by its components below a folder, leads to that folder or below it when each link on its way
// and at its end is followed as the system would, also through what does not exist: no step may climb above the
// folder, no link may be absolute, and no more than 40 links are followed.
bool staysWithin(const std::vector<std::string>& path, const LinkAt& linkAt);

}  // namespace NestoUtils::Links

#include "NestoUtils/files/Links.h"

#include <deque>

namespace NestoUtils::Links {
namespace {

constexpr int kMostLinksInAPath = 40;

}  // namespace

std::vector<std::string> componentsOf(std::string_view path, bool keepsUp) {
    std::vector<std::string> components;
    for (size_t at = 0; at <= path.size();) {
        const auto end = std::min(path.find('/', at), path.size());
        const auto component = path.substr(at, end - at);
        if (!component.empty() && component != "." && (keepsUp || component != ".."))
            components.emplace_back(component);
        at = end + 1;
    }
    return components;
}

std::string joined(const std::vector<std::string>& components, const std::string& last) {
    std::string path;
    for (const auto& component : components)
        path += component + '/';
    return last.empty() && !path.empty() ? path.substr(0, path.size() - 1) : path + last;
}

bool staysWithin(const std::vector<std::string>& path, const LinkAt& linkAt) {
    std::deque<std::string> ahead(path.begin(), path.end());
    std::vector<std::string> reached;
    for (int links = 0; !ahead.empty();) {
        auto next = std::move(ahead.front());
        ahead.pop_front();
        if (next == "..") {
            if (reached.empty())
                return false;
            reached.pop_back();
        } else if (const auto* target = linkAt(joined(reached, next))) {
            if (target->starts_with('/') || ++links > kMostLinksInAPath)
                return false;
            const auto parts = componentsOf(*target, true);
            ahead.insert(ahead.begin(), parts.begin(), parts.end());
        } else {
            reached.push_back(std::move(next));
        }
    }
    return true;
}

}  // namespace NestoUtils::Links

#include "hostconfig/changes/TextChanges.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include <Poco/DOM/Element.h>
#include <Poco/RegularExpression.h>
#include <Poco/StringTokenizer.h>

#include "foundation/Log.h"
#include "foundation/text/StringUtil.h"

namespace CORVANE_KIVO {
namespace {

using Texts = std::vector<std::string>;
using Line = HostFiles::Line;
using LineAt = std::list<Line>::iterator;
using utils::CStringUtil::appendStringsWithSeparator;

constexpr char kMappingSeparators[] = " \t\v\f^";
// Marks the entry of an extension whose description had lines that listed it before the install, with their places.
constexpr char kKeptLines = 'k';

// Has `edit` change the lines of the file as the call holds them, and tells the call that it did.
template <typename Edit>
KivoStatus editLines(const std::string& path, const FileEntries& entries, HostFiles& files, const Edit& edit) {
    const auto opened = files.lines(path);
    if (opened.failed())
        return opened.status;
    edit(*opened.value);
    files.edited(path, entries.isRecorded());
    return kSuccess;
}

// The file's own index of that kind, made at the first edit of the call.
template <typename Index>
Index& indexOf(HostFiles::Lines& file) {
    if (!file.index)
        file.index = std::make_unique<Index>(file.lines);
    return static_cast<Index&>(*file.index);
}

// A character that would end the line, or split the field that holds it.
bool breaksLine(const std::string& field, const char* separators = "") {
    return field.find_first_of(std::string("\r\n") + separators) != std::string::npos;
}

KivoStatus refuseField(const char* attribute, const std::string& value) {
    return logAndReturn(kErrInvalidPath, "a configuration change's %s cannot stand in its line: \"%s\"", attribute,
                        value.c_str());
}

Texts split(const std::string& text, const char* separators) {
    const Poco::StringTokenizer parts(text, separators, Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    return {parts.begin(), parts.end()};
}

// The characters of an extension that every change sees as such on a line of others.
bool isUsual(const std::string& extension) {
    static const Poco::RegularExpression usual(R"([\w -]+)");
    return usual.match(extension);
}

// The lines of "Extensions.txt" that may be entries, by their description and the extensions that they list. A line
// is an entry for a change when each of its extensions is usual or the change's own: one such as "c++" could never be
// taken back otherwise. So is one with an empty description, or each install would add one more line that no removal
// takes back. Each entry line is to end in "\n".
class Extensions final : public HostFiles::Lines::Index {
public:
    explicit Extensions(std::list<Line>& lines) : m_lines(lines) {
        for (auto line = lines.begin(); line != lines.end(); ++line)
            take(line);
    }

    // Whether it is on each line of the description that is an entry for `own`, and there is one. An unusual extension
    // only ever goes to a line of its own, so for one of those a line that lists it is enough.
    bool isListedThroughout(const std::string& own, const std::string& description) {
        const auto described = describing(own, description);
        if (!isUsual(own))
            return std::ranges::any_of(described, [&](const Entry* entry) { return listsOn(*entry, own); });
        return !described.empty() &&
               std::ranges::all_of(described, [&](const Entry* entry) { return listsOn(*entry, own); });
    }

    // The places of the lines of the description that list it, counted among those that are entries for `own`, as
    // "0,2": they are the host's, or another extension's, and keep it when it goes.
    std::string placesListing(const std::string& own, const std::string& description) {
        Texts places;
        const auto described = describing(own, description);
        for (size_t place = 0; place < described.size(); ++place) {
            if (listsOn(*described[place], own))
                places.push_back(std::to_string(place));
        }
        return appendStringsWithSeparator(places, ",");
    }

    // To every line of the description that lacks it, or to a line of its own: on a line of others an unusual
    // extension would hide that line from the changes that added them, and from their reverts.
    void add(const std::string& own, const std::string& description) {
        const auto described = isUsual(own) ? describing(own, description) : std::vector<Entry*>();
        if (described.empty()) {
            take(m_lines.insert(m_lines.end(), {own + ':' + description}));
            return;
        }
        for (auto* entry : described) {
            if (listsOn(*entry, own))
                continue;
            entry->extensions.push_back(own);
            m_listing[keyOf(description, own)].insert(entry->order);
            rewrite(*entry);
        }
    }

    // From every line of the description that lists it, but those at the places `kept` names. A line that is left
    // without any goes.
    void remove(const std::string& own, const std::string& description, const std::string& kept) {
        const auto keptPlaces = split(kept, ",");
        const auto described = describing(own, description);
        for (size_t place = 0; place < described.size(); ++place) {
            if (!listsOn(*described[place], own) ||
                std::ranges::find(keptPlaces, std::to_string(place)) != keptPlaces.end())
                continue;
            removeFrom(*described[place], own);
        }
    }

    // What a change with its own extension sees as entries ends in "\n".
    void endLinesOf(const std::string& own) {
        for (const auto order : m_byUnusual[own]) {
            if (const auto found = m_entries.find(order); found != m_entries.end() && isEntryFor(found->second, own))
                found->second.line->ending = "\n";
        }
    }

private:
    struct Entry {
        LineAt line;
        size_t order;
        std::string description;
        Texts extensions;
        std::set<std::string> unusual;
    };

    static std::string keyOf(const std::string& description, const std::string& extension) {
        return description + '\0' + extension;
    }

    static bool isEntryFor(const Entry& entry, const std::string& own) {
        return entry.unusual.empty() || (entry.unusual.size() == 1 && *entry.unusual.begin() == own);
    }

    void take(LineAt line) {
        const auto& text = line->text;
        const auto colon = text.find(':');
        if (colon == std::string::npos || colon == 0)
            return;
        const Poco::StringTokenizer tokens(text.substr(0, colon), ",");
        if (std::ranges::any_of(tokens, [](const auto& token) { return token.empty(); }))
            return;
        const auto order = m_count++;
        auto& entry = m_entries[order] = {line, order, text.substr(colon + 1), {tokens.begin(), tokens.end()}, {}};
        for (const auto& extension : entry.extensions) {
            m_listing[keyOf(entry.description, extension)].insert(order);
            if (!isUsual(extension))
                entry.unusual.insert(extension);
        }
        m_byDescription[entry.description].insert(order);
        if (entry.unusual.empty())
            line->ending = "\n";
        else if (entry.unusual.size() == 1)
            m_byUnusual[*entry.unusual.begin()].push_back(order);
    }

    // The lines of the description that are entries for `own`, in the order of the file.
    std::vector<Entry*> describing(const std::string& own, const std::string& description) {
        std::vector<Entry*> described;
        if (const auto found = m_byDescription.find(description); found != m_byDescription.end()) {
            for (const auto order : found->second) {
                if (auto& entry = m_entries.at(order); isEntryFor(entry, own))
                    described.push_back(&entry);
            }
        }
        return described;
    }

    bool listsOn(const Entry& entry, const std::string& own) const {
        const auto found = m_listing.find(keyOf(entry.description, own));
        return found != m_listing.end() && found->second.contains(entry.order);
    }

    void removeFrom(Entry& entry, const std::string& own) {
        std::erase(entry.extensions, own);
        m_listing[keyOf(entry.description, own)].erase(entry.order);
        if (!entry.extensions.empty()) {
            entry.unusual.erase(own);
            rewrite(entry);
            return;
        }
        m_byDescription[entry.description].erase(entry.order);
        m_lines.erase(entry.line);
        m_entries.erase(entry.order);
    }

    void rewrite(Entry& entry) {
        auto& text = entry.line->text;
        text.replace(0, text.find(':'), appendStringsWithSeparator(entry.extensions, ","));
        if (entry.unusual.empty())
            entry.line->ending = "\n";
    }

    std::list<Line>& m_lines;
    std::map<size_t, Entry> m_entries;  // by their order in the file
    std::unordered_map<std::string, std::set<size_t>> m_byDescription;
    std::unordered_map<std::string, std::set<size_t>> m_listing;  // by description and extension
    std::unordered_map<std::string, std::vector<size_t>> m_byUnusual;
    size_t m_count = 0;
};

std::string firstFieldOf(const std::string& line) {
    const auto fields = split(line, kMappingSeparators);
    return fields.empty() ? "" : fields.front();
}

bool isMapping(const std::string& line) {
    static const Poco::RegularExpression entry(R"([\w?!-]+(?:[\s^]+[\w?!-]+){3})");
    return entry.match(line);
}

// The lines of "FTPExtensionMapMac.txt" by their first field, and the entries in the order of their extensions while
// the file keeps them sorted, as the host writes it, so that a place is found without a walk along the file.
class Mappings final : public HostFiles::Lines::Index {
public:
    explicit Mappings(std::list<Line>& lines) : m_lines(lines) {
        for (auto line = lines.begin(); line != lines.end(); ++line)
            take(line);
        m_isSorted = isSorted();
    }

    bool has(const std::string& extension) const {
        const auto found = m_byFirstField.find(extension);
        return !extension.empty() && found != m_byFirstField.end() && !found->second.empty();
    }

    // Drops every line whose first field is the extension, whatever follows it, and writes the entries with tabs.
    // The result is the extension's place: the first such line or the first entry that sorts after it.
    LineAt drop(const std::string& extension) {
        layOut();
        if (!has(extension) && m_isSorted) {
            const auto after = m_sorted.upper_bound(extension);
            return after == m_sorted.end() ? m_lines.end() : after->second;
        }
        auto place = m_lines.end();
        for (auto line = m_lines.begin(); line != m_lines.end();) {
            const auto first = firstFieldOf(line->text);
            const bool isOwn = !first.empty() && first == extension;
            if (place == m_lines.end() && (isOwn || (isMapping(line->text) && first > extension)))
                place = line;
            if (!isOwn) {
                ++line;
                continue;
            }
            const auto own = line++;
            if (place == own)
                place = line;
            forget(own);
            m_lines.erase(own);
        }
        return place;
    }

    // Drops every line whose first field is the extension, as `drop` does, without looking for a place.
    void remove(const std::string& extension) {
        layOut();
        if (!has(extension))
            return;
        for (const auto line : std::vector(m_byFirstField[extension])) {
            forget(line);
            m_lines.erase(line);
        }
    }

    void insert(LineAt place, const std::string& text) {
        const auto line = m_lines.insert(place, {text});
        take(line);
        m_isSorted = m_isSorted && fits(line);
    }

private:
    void take(LineAt line) {
        const auto first = firstFieldOf(line->text);
        m_byFirstField[first].push_back(line);
        if (isMapping(line->text))
            m_sorted.emplace(first, line);
    }

    void forget(LineAt line) {
        const auto first = firstFieldOf(line->text);
        std::erase(m_byFirstField[first], line);
        for (auto [one, end] = m_sorted.equal_range(first); one != end; ++one) {
            if (one->second == line) {
                m_sorted.erase(one);
                break;
            }
        }
    }

    // Whether an entry stands between those that sort before it and those that sort after it.
    bool fits(LineAt line) const {
        const auto extension = firstFieldOf(line->text);
        for (auto before = line; before != m_lines.begin();) {
            if (isMapping((--before)->text)) {
                if (firstFieldOf(before->text) > extension)
                    return false;
                break;
            }
        }
        for (auto after = std::next(line); after != m_lines.end(); ++after) {
            if (isMapping(after->text))
                return firstFieldOf(after->text) >= extension;
        }
        return true;
    }

    // Whether the entries stand in the order of their extensions.
    bool isSorted() const {
        auto sorted = m_sorted.begin();
        for (auto line = m_lines.begin(); line != m_lines.end(); ++line) {
            if (sorted != m_sorted.end() && sorted->second == line)
                ++sorted;
            else if (isMapping(line->text))
                return false;
        }
        return true;
    }

    // Once for the call, as the first edit of each change would.
    void layOut() {
        if (m_isLaidOut)
            return;
        m_isLaidOut = true;
        for (auto& line : m_lines) {
            if (isMapping(line.text))
                line = {appendStringsWithSeparator(split(line.text, kMappingSeparators), "\t")};
        }
    }

    std::list<Line>& m_lines;
    std::unordered_map<std::string, std::vector<LineAt>> m_byFirstField;
    std::multimap<std::string, LineAt> m_sorted;
    bool m_isSorted = true;
    bool m_isLaidOut = false;
};

}  // namespace

void CCfgChangeMDExtension::parse(const Poco::XML::Element& change) {
    m_extension = change.getAttribute("extension");
    m_description = change.getAttribute("description");
}

KivoStatus CCfgChangeMDExtension::check() const {
    if (const auto status = CCfgChangeMDBase::check(); status < 0)
        return status;
    if (breaksLine(m_extension, ",:"))
        return refuseField("extension", m_extension);
    return breaksLine(m_description) ? refuseField("description", m_description) : kSuccess;
}

// The extension goes to every line of its description that lacks it. Where some line listed it already, the record
// says which, so that the revert leaves it there.
KivoStatus CCfgChangeMDExtension::handleInstallFile(const std::string& path, FileEntries& entries,
                                                    HostFiles& files) const {
    if (m_extension.empty())
        return kSuccess;
    return editLines(path, entries, files, [&](HostFiles::Lines& file) {
        auto& extensions = indexOf<Extensions>(file);
        extensions.endLinesOf(m_extension);
        if (extensions.isListedThroughout(m_extension, m_description)) {
            entries.foundAnywhere(entry());
            return;
        }
        if (!entries.mayAdd(entry()))
            return;
        const auto kept = extensions.placesListing(m_extension, m_description);
        extensions.add(m_extension, m_description);
        if (kept.empty())
            entries.added(entry());
        else
            entries.addedElement(entry(), kept, kKeptLines);
    });
}

KivoStatus CCfgChangeMDExtension::handleUnInstallFile(const std::string& path, const FileEntries& entries,
                                                      HostFiles& files) const {
    const auto where = entries.addedWhere(entry());
    const auto kept = where ? where->place : std::string();
    if (where ? !entries.mayRemoveElement(entry(), kept) : !entries.mayRemove(entry()))
        return kSuccess;
    return editLines(path, entries, files, [&](HostFiles::Lines& file) {
        auto& extensions = indexOf<Extensions>(file);
        extensions.endLinesOf(m_extension);
        extensions.remove(m_extension, m_description, kept);
    });
}

void CCfgChangeMDExtensionMap::parse(const Poco::XML::Element& change) {
    m_extension = change.getAttribute("extension");
    m_type = change.getAttribute("type");
    m_macCreator = change.getAttribute("mac-creator");
    m_macFileType = change.getAttribute("mac-file-type");
}

KivoStatus CCfgChangeMDExtensionMap::check() const {
    if (const auto status = CCfgChangeMDBase::check(); status < 0)
        return status;
    const std::pair<const char*, const std::string&> fields[] = {
        {"extension", m_extension}, {"type", m_type}, {"mac-creator", m_macCreator}, {"mac-file-type", m_macFileType}};
    for (const auto& [attribute, value] : fields) {
        if (breaksLine(value, kMappingSeparators))
            return refuseField(attribute, value);
    }
    return kSuccess;
}

KivoStatus CCfgChangeMDExtensionMap::handleInstallFile(const std::string& path, FileEntries& entries,
                                                       HostFiles& files) const {
    if (m_extension.empty())
        return kSuccess;
    const auto mapping = m_extension + '\t' + m_macCreator + '\t' + m_macFileType + '\t' + m_type;
    return editLines(path, entries, files, [&](HostFiles::Lines& file) {
        auto& mappings = indexOf<Mappings>(file);
        if (entries.isRecorded()) {
            if (mappings.has(m_extension)) {
                entries.found(m_extension);
                return;
            }
            if (!entries.mayAdd(m_extension))
                return;
        }
        mappings.insert(mappings.drop(m_extension), mapping);
        entries.added(m_extension);
    });
}

KivoStatus CCfgChangeMDExtensionMap::handleUnInstallFile(const std::string& path, const FileEntries& entries,
                                                         HostFiles& files) const {
    if (!entries.mayRemove(m_extension))
        return kSuccess;
    return editLines(path, entries, files,
                     [&](HostFiles::Lines& file) { indexOf<Mappings>(file).remove(m_extension); });
}

}  // namespace CORVANE_KIVO

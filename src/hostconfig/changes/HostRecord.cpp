/*
 * Keeps, for each host file, the entries that an extension's changes added, and answers from them
 * what may be put in or taken out again. FileEntries is the view of one file that adds to the
 * record and questions it, comparing with the entries of other extensions, which are read from the
 * database once per path. PendingEdits stores the collected entries as a note beside the database;
 * keepPending() has to run before the host files are written, so that the note already covers what
 * they will hold.
 */
#include "hostconfig/changes/HostRecord.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/Locations.h"
#include "foundation/Log.h"
#include "platform/PathWalk.h"
#include "platform/Root.h"
#include "platform/System.h"

namespace CORVANE_KIVO {
namespace {

// No characters of an XML document, so no key holds them.
constexpr char kPlaceMark = '\x1f';
// Stands before each of the two neighbours in an entry, after the place.
constexpr char kNeighbourMark = '\x1e';

const std::string& textOf(const std::string& entry) {
    return entry;
}

// With both overloads forEachOf() can walk a set of entries as well as the map that others()
// returns, whose keys are the entries.
template <typename Value>
const std::string& textOf(const std::pair<const std::string, Value>& entry) {
    return entry.first;
}

// Visits the entries of a sorted set or map that name the element of that key: an entry of an earlier version is the
// key alone, and sorts before those that say where the element went in.
template <typename Sorted, typename Visit>
void forEachOf(const Sorted& entries, const std::string& key, const Visit& visit) {
    // The order of the entries lets the walk start at the key and stop early. For "ab" it visits
    // "ab" and "ab" followed by kPlaceMark, and stops at "abc". A longer key that goes on with a
    // character below the mark, such as a tab, sorts in between, so it is passed over without
    // ending the walk.
    for (auto entry = entries.lower_bound(key); entry != entries.end(); ++entry) {
        const auto& text = textOf(*entry);
        if (!text.starts_with(key) || (text.size() > key.size() && text[key.size()] > kPlaceMark))
            return;
        if (text.size() == key.size() || text[key.size()] == kPlaceMark)
            visit(*entry);
    }
}

std::optional<FileEntries::Where> whereOf(const std::string& entry) {
    const auto mark = entry.find(kPlaceMark);
    // Without a mark, or with no side character after it, the entry does not tell a place.
    if (mark == std::string::npos || mark + 1 == entry.size())
        return std::nullopt;
    // Skips the mark and the side character. If the rest is "top", mark, "a", mark, "b", then
    // `previous` is 3 and `next` is 5, which gives the place "top" and the neighbours "a" and "b".
    const auto rest = std::string_view(entry).substr(mark + 2);
    const auto previous = rest.find(kNeighbourMark);
    FileEntries::Where where{std::string(rest.substr(0, previous)), entry[mark + 1], std::nullopt};
    // With no neighbour mark `previous` is npos and `previous + 1` wraps to 0; the second search
    // finds nothing either, and the neighbours stay unset.
    if (const auto next = rest.find(kNeighbourMark, previous + 1);
        previous != std::string_view::npos && next != std::string_view::npos)
        where.neighbours.emplace(rest.substr(previous + 1, next - previous - 1), rest.substr(next + 1));
    return where;
}

// An old entry stands for the element of its key wherever it is.
bool isAt(const std::string& entry, const std::string& place) {
    const auto where = whereOf(entry);
    return !where || where->place == place;
}

// No path and no entry holds it.
constexpr char kPendingSeparator = '\0';

}  // namespace

PendingEdits::PendingEdits(const std::string& extensionName)
    : m_path(noteBesideOwnDatabase(".kivo-host-edits-", extensionName)) {}

// The changes, then for each file its path, the count of its entries and the entries, each ended by the separator.
PendingEdits::Kept PendingEdits::read() const {
    Kept kept;
    const auto text = readNoteBesideOwnDatabase(m_path);
    // The parts are views into `text`, so what is kept must be copied out of them before the
    // method returns.
    std::string_view rest = text ? *text : std::string_view();
    const auto next = [&rest]() -> std::optional<std::string_view> {
        // A part counts only with its separator, so a tail that was cut off is not taken for a
        // whole one.
        const auto end = rest.find(kPendingSeparator);
        if (end == std::string_view::npos)
            return std::nullopt;
        const auto part = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        return part;
    };
    const auto changes = next();
    if (!changes)
        return kept;
    kept.changes = *changes;
    for (auto file = next(), count = next(); file && count; file = next(), count = next()) {
        auto& ofFile = kept.entries[std::string(*file)];
        size_t left = 0;
        // An unreadable count leaves no way to tell where the next file begins, so all that was
        // read is dropped, the changes included.
        if (std::from_chars(count->data(), count->data() + count->size(), left).ec != std::errc())
            return {};
        // next() is called only while entries are left, or it would swallow the path of the
        // following file. With a count of 2 it runs at 2 and at 1, and stops at 0. A text that
        // ends early gives fewer entries.
        for (auto entry = left > 0 ? next() : std::nullopt; entry; entry = --left > 0 ? next() : std::nullopt)
            ofFile.emplace(*entry);
    }
    return kept;
}

KivoStatus PendingEdits::write(const std::string& changes, const HostEntries& entries) const {
    // Without a path there is nowhere to keep a note, and this counts as success, so that the
    // install goes on.
    if (m_path.empty())
        return kSuccess;
    // It is written while the host files' new text is held, so it takes its room once.
    size_t size = changes.size() + 1;
    for (const auto& [file, ofFile] : entries) {
        // The 2 is for the separators after the path and after the count. "/a" with the single
        // entry "id" takes 2 + 1 + 2 = 5 characters here and 3 more for the entry. This sum must
        // follow the appends below.
        size += file.size() + std::to_string(ofFile.size()).size() + 2;
        for (const auto& entry : ofFile)
            size += entry.size() + 1;
    }
    std::string text;
    text.reserve(size);
    text.append(changes).append(1, kPendingSeparator);
    for (const auto& [file, ofFile] : entries) {
        text.append(file)
            .append(1, kPendingSeparator)
            .append(std::to_string(ofFile.size()))
            .append(1, kPendingSeparator);
        for (const auto& entry : ofFile)
            text.append(entry).append(1, kPendingSeparator);
    }
    const auto place = platform::Place::reach(m_path);
    // The mode lets only the note's owner read and write it.
    if (place && platform::replaceFile(*place, text, S_IRUSR | S_IWUSR))
        return kSuccess;
    return logAndReturn(kErrWriteFailed, "PendingEdits: %s cannot be written, errno = %d", m_path.c_str(), errno);
}

void PendingEdits::remove() const {
    if (m_path.empty())
        return;
    const auto place = platform::Place::reach(m_path);
    if (!place)
        return;
    // A note that is already gone is no error, so removing twice does no harm.
    if (platform::removeItem(*place))
        platform::checkpoint("host-edits-note-removed");
    else if (errno != ENOENT)
        logError("PendingEdits: %s stays, errno = %d", m_path.c_str(), errno);
}

// True when the record has all that the note names; it may have more. With "a" and "b" in the
// note, a record of "a", "b" and "c" holds it, and one of "a" and "c" does not. A file noted
// without entries needs no counterpart. The comparison relies on both sets being sorted alike.
bool PendingEdits::isHeldBy(const Kept& kept, const HostEntries& recorded) {
    return std::ranges::all_of(kept.entries, [&](const auto& file) {
        const auto found = recorded.find(file.first);
        return file.second.empty() || (found != recorded.end() && std::ranges::includes(found->second, file.second));
    });
}

std::string FileEntries::elementEntry(const std::string& key, const std::string& place, char side,
                                      const std::optional<Neighbours>& neighbours) {
    // The form is key, kPlaceMark, side, place, and then perhaps the two neighbours, each after
    // its mark. whereOf() takes it apart by position, so the two must be changed together.
    auto entry = key + kPlaceMark + side + place;
    if (neighbours)
        entry.append(1, kNeighbourMark).append(neighbours->first).append(1, kNeighbourMark).append(neighbours->second);
    return entry;
}

void FileEntries::addedElement(const std::string& key, const std::string& place, char side,
                               const std::optional<Neighbours>& neighbours) {
    if (!m_record || !m_record->collects())
        return;
    auto& file = m_record->m_entries[m_path];
    // Collected first and erased afterwards, since erasing within the visit would invalidate the
    // iterator that forEachOf() stands on. As a result a file has one entry for a key at most, the
    // latest.
    std::vector<std::string> earlier;
    forEachOf(file, key, [&](const std::string& entry) { earlier.push_back(entry); });
    for (const auto& entry : earlier)
        file.erase(entry);
    file.insert(elementEntry(key, place, side, neighbours));
}

// Another extension's element becomes this one's too, as that one added it.
void FileEntries::foundElement(const std::string& key, const std::string& place, char side) {
    if (!m_record || !m_record->collects())
        return;
    std::optional<Where> others;
    bool isHeld = false;
    // An entry without a place counts as held but has no side or neighbours to offer, so the
    // caller's side is used then. If no other extension holds the element here, nothing is
    // recorded: it was there without any extension's doing as far as the record knows, and
    // mayRemoveElement() gets no entry from this call.
    forEachOf(m_record->others(m_path), key, [&](const auto& entry) {
        const auto where = whereOf(entry.first);
        isHeld = isHeld || !where || where->place == place;
        if (where && where->place == place)
            others = where;
    });
    if (isHeld)
        addedElement(key, place, others ? others->side : side, others ? others->neighbours : std::nullopt);
}

void FileEntries::foundAnywhere(const std::string& key) {
    if (!m_record || !m_record->collects())
        return;
    std::optional<std::string> held;
    // Keeps the first match. An entry that is the key alone sorts first, so it wins over one with
    // a place and is recorded in the same bare form.
    forEachOf(m_record->others(m_path), key, [&](const auto& entry) { held = held ? held : entry.first; });
    if (!held)
        return;
    if (const auto where = whereOf(*held))
        addedElement(key, where->place, where->side, where->neighbours);
    else
        added(key);
}

bool FileEntries::mayRemoveElement(const std::string& key, const std::string& place) const {
    if (!m_record)
        return true;
    bool isHeld = false;
    // Looked up with find(), because operator[] would create an empty set for the path, and
    // keepPending() would then see a record that is not empty.
    if (const auto file = m_record->m_entries.find(m_path); file != m_record->m_entries.end())
        forEachOf(file->second, key, [&](const std::string& entry) { isHeld = isHeld || isAt(entry, place); });
    return isHeld && !isElementHeldByOthers(key, place);
}

bool FileEntries::isElementHeldByOthers(const std::string& key, const std::string& place) const {
    if (!m_record)
        return false;
    bool isHeld = false;
    // The flag beside another extension's entry matters for removal alone: foundElement() takes
    // over an entry whatever its flag is, but only one flagged true keeps the element in the file.
    forEachOf(m_record->others(m_path), key,
              [&](const auto& entry) { isHeld = isHeld || (entry.second && isAt(entry.first, place)); });
    return isHeld;
}

std::optional<FileEntries::Where> FileEntries::addedWhere(const std::string& key) const {
    std::optional<Where> where;
    if (!m_record)
        return where;
    // The first entry that tells a place wins; bare keys yield none and are passed over.
    if (const auto file = m_record->m_entries.find(m_path); file != m_record->m_entries.end())
        forEachOf(file->second, key, [&](const std::string& entry) { where = where ? where : whereOf(entry); });
    return where;
}

std::optional<char> FileEntries::sideOf(const std::string& key, const std::string& place) const {
    // The side is given only for the very place asked about, not for the same key recorded
    // elsewhere.
    if (const auto where = addedWhere(key); where && where->place == place)
        return where->side;
    return std::nullopt;
}

bool FileEntries::mayAddUnnamed() const {
    return !m_record || m_record->m_use == HostRecord::Use::Apply;
}

// An element without an id is never taken back, so it is never put back either.
bool FileEntries::mayAdd(const std::string& entry) const {
    return !m_record || m_record->m_use == HostRecord::Use::Apply || !entry.empty();
}

void FileEntries::added(const std::string& entry) {
    if (m_record && m_record->collects())
        m_record->m_entries[m_path].insert(entry);
}

void FileEntries::found(const std::string& entry) {
    // An entry that was already in the file is recorded only if another extension's record has it,
    // which is the difference from added(). collects() is asked first, so that the database is not
    // read for nothing.
    if (m_record && m_record->collects() && m_record->others(m_path).contains(entry))
        m_record->m_entries[m_path].insert(entry);
}

bool FileEntries::mayRemove(const std::string& entry) const {
    if (!m_record)
        return true;
    // Two conditions must hold: this extension has the entry recorded, and no other has it flagged
    // as held. The last extension to hold an entry is thus the one that may take it out.
    return m_record->holds(m_path, entry) && !isHeldByOthers(entry);
}

bool FileEntries::isHeldByOthers(const std::string& entry) const {
    if (!m_record)
        return false;
    const auto& others = m_record->others(m_path);
    const auto other = others.find(entry);
    return other != others.end() && other->second;
}

bool HostRecord::holds(const std::string& path, const std::string& entry) const {
    const auto file = m_entries.find(path);
    return file != m_entries.end() && file->second.contains(entry);
}

KivoStatus HostRecord::keepPending() const {
    if (!m_changes || m_entries.empty())
        return kSuccess;
    return PendingEdits(m_pendingName).write(*m_changes, m_entries);
}

bool HostRecord::namesFileWithin(const std::string& folder) const {
    return std::ranges::any_of(m_entries, [&](const auto& file) { return platform::isWithin(file.first, folder); });
}

// A failed read counts every entry as another's, so that nothing is taken away on a guess.
const std::map<std::string, bool>& HostRecord::others(const std::string& path) {
    auto [found, isNew] = m_others.try_emplace(path);
    // Read at the first question about a path and kept from then on, a failed read included, so
    // one call does not get different answers from the database.
    if (isNew) {
        auto read = database().getHostEntriesOfOthers(path, m_self);
        if (read.failed()) {
            logError("HostRecord: the entries of other extensions in %s cannot be read, status = %d", path.c_str(),
                     read.status);
            // Flagged true, these entries make isHeldByOthers() say yes, and mayRemove() therefore
            // refuses them.
            for (const auto& entry : m_entries[path])
                read.value[entry] = true;
        }
        found->second = std::move(read.value);
    }
    return found->second;
}

}  // namespace CORVANE_KIVO

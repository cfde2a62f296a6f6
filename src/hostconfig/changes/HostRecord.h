// What an extension's configuration changes added to the hosts' files, so that taking them back removes only that.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "database/KivoDBWrapper.h"

namespace CORVANE_KIVO {

class HostRecord;

// One host file's share of the record, as one edit of that file sees it. An entry is what the file knows a thing by: an
// element's id, a tool's name, an extension with its description, or the extension of a transfer line.
class FileEntries {
public:
    // The keys of the elements beside one when it went in, as xml::neighboursOf gives them.
    using Neighbours = std::pair<std::string, std::string>;

    // An element's entry: its key, where it went in, and beside what. One written before places were kept holds the
    // key alone, and stands for the element of that key wherever it is; one written before neighbours were kept has
    // none.
    static std::string elementEntry(const std::string& key, const std::string& place, char side,
                                    const std::optional<Neighbours>& neighbours = std::nullopt);

    FileEntries(HostRecord* record, std::string path) : m_record(record), m_path(std::move(path)) {}

    // Without a record every entry is added and taken back, as it was before records were kept.
    bool isRecorded() const { return m_record != nullptr; }

    bool mayAdd(const std::string& entry) const;
    void added(const std::string& entry);

    // The file had it already. It becomes this extension's too when another extension put it there.
    void found(const std::string& entry);

    // Only what this extension added goes, and only once no other enabled extension holds it.
    bool mayRemove(const std::string& entry) const;

    // Another enabled extension's record holds it, so it stays whatever this one's record says.
    bool isHeldByOthers(const std::string& entry) const;

    // The same for an element of an XML file, known by its key and found under a parent that xml::placeOf names so.
    // What is recorded of it is also where it went in, and the side code of the writer's line breaks there.
    void addedElement(const std::string& key, const std::string& place, char side,
                      const std::optional<Neighbours>& neighbours = std::nullopt);
    void foundElement(const std::string& key, const std::string& place, char side);
    // Another extension's entry of that key, wherever that one recorded it, becomes this one's as it stands there.
    void foundAnywhere(const std::string& key);
    bool mayRemoveElement(const std::string& key, const std::string& place) const;
    bool isElementHeldByOthers(const std::string& key, const std::string& place) const;

    // Where this extension added the element of that key, with the side code.
    struct Where {
        std::string place;
        char side;
        std::optional<Neighbours> neighbours;
    };
    std::optional<Where> addedWhere(const std::string& key) const;
    std::optional<char> sideOf(const std::string& key, const std::string& place) const;

    // An element that has no key is never taken back, so a restore does not put it back either.
    bool mayAddUnnamed() const;

private:
    HostRecord* m_record;
    std::string m_path;
};

// What a call that edits hosts' files for an extension adds there, with the changes that add it, kept beside the
// caller's own database from before the first of those files is written until the extension's record holds it. A
// later call of the extension that finds it takes it back first, as the undoing of a failed install would.
class PendingEdits {
public:
    explicit PendingEdits(const std::string& extensionName);

    struct Kept {
        std::string changes;  // empty when nothing is kept, or it cannot be read
        HostEntries entries;
    };
    Kept read() const;
    KivoStatus write(const std::string& changes, const HostEntries& entries) const;
    void remove() const;

    // Whether a record holds all that the note keeps, as it does once the call that wrote it has committed that record:
    // the note then tells nothing more and may go, whether or not that call still runs.
    static bool isHeldBy(const Kept& kept, const HostEntries& recorded);

private:
    std::string m_path;
};

class HostRecord {
public:
    enum class Use {
        Apply,    // records what an install adds
        Restore,  // an enable puts back what the record holds, and adds to it what it adds besides
        Revert,   // a disable or a removal takes it away
    };

    // `self` is left out when other extensions' entries are looked up; its id is -1 before it has a row.
    HostRecord(Use use, ExtIdDbInfo self, HostEntries stored = {})
        : m_use(use), m_self(self), m_entries(std::move(stored)) {}

    Use use() const { return m_use; }

    // What the record holds, with what an Apply or a Restore added to it.
    const HostEntries& entries() const { return m_entries; }

    // Whether it names a file below `folder`, such as another user's home.
    bool namesFileWithin(const std::string& folder) const;

    // What this call adds is kept as pending for the extension of that name, made by `changes`, which outlive it.
    void keepsPendingAs(const std::string& extensionName, const std::string& changes) {
        m_pendingName = extensionName;
        m_changes = &changes;
    }

    // Before a host's file is written.
    KivoStatus keepPending() const;

private:
    friend class FileEntries;

    bool collects() const { return m_use != Use::Revert; }
    bool holds(const std::string& path, const std::string& entry) const;

    // The entries of the file that other extensions hold, each with whether one of those is enabled. Read once a file.
    const std::map<std::string, bool>& others(const std::string& path);

    Use m_use;
    ExtIdDbInfo m_self;
    HostEntries m_entries;
    std::string m_pendingName;
    const std::string* m_changes = nullptr;
    std::map<std::string, std::map<std::string, bool>> m_others;
};

}  // namespace CORVANE_KIVO

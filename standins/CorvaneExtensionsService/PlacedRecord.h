// The helper's record of what it placed for the accounts other than the superuser, Tb_HelperPlacedPath: for each
// account, extension and path, the identity of the item that the helper placed there. Only the calls of our own name
// an extension; what the others place is recorded under the empty name, which stands for any of the account's
// extensions. The helper writes it from its own
// acts alone, and takes away, writes over or changes an item for an account only where the account's rows name that
// very item at its path. The library reads it to know which paths it may ask the helper to take away.
//
// It lies in a database file of its own beside the system database, which the helper writes without waiting for the
// disk: every request writes it, and a record lost or damaged at a power cut costs only that the items stay where they
// are. A killed helper leaves nothing half written, since the journal still comes first.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ItemIdentity.h"

struct sqlite3;
struct sqlite3_stmt;

namespace helper {

using platform::ItemIdentity;

// The path under which the record names an item: no empty component, no "/" at its end.
std::string recordedPath(std::string_view path);

// The record's file.
std::string recordPath();

// Makes the record's table in the database of that name where it is missing. Throws on failure.
void prepareRecordTable(sqlite3* connection, const char* database = "main");

// One request's part of the record, for one account. Its transaction begins at once, so that what the request checks is
// what it changes, and ends with commit(); without that nothing that it noted is kept. Failures are std::exceptions.
class PlacedRecord {
public:
    // The machine's system database must exist.
    explicit PlacedRecord(uid_t account);
    PlacedRecord(const PlacedRecord&) = delete;
    PlacedRecord& operator=(const PlacedRecord&) = delete;
    ~PlacedRecord();

    // Whether the account's rows name `item` at `path`.
    bool isPlaced(const std::string& path, const ItemIdentity& item);
    // Whether another account's rows do, so that it stays while they use it.
    bool isUsedByOthers(const std::string& path, const ItemIdentity& item);
    // Whether another account's rows for `extension` do, or rows under no extension's name, or any where `extension`
    // is empty: an item that the account may share when it would place the same there.
    bool isPlacedForOthers(const std::string& extension, const std::string& path, const ItemIdentity& item);

    // The helper placed `item` at `path` for the account's extension. Other accounts' rows at the path stay as they
    // are: those that shared what stood there follow it by noteReplaced, and one of an item that is gone names nothing
    // that the helper places there later.
    void notePlaced(const std::string& extension, const std::string& path, const ItemIdentity& item);
    // The helper placed `item` at `path` for the account's extension, where nothing stood: no other rows change.
    void noteNew(const std::string& extension, const std::string& path, const ItemIdentity& item);
    // The helper put `item` where `old` stood: the rows that named the old one name the new one.
    void noteReplaced(const std::string& path, const ItemIdentity& old, const ItemIdentity& item);
    // The account's rows at `from`, and below it, now name `to` and what lies below it.
    void noteMoved(const std::string& from, const std::string& to);
    // The item at `from` has a second name, `to`, which the account's rows name as well.
    void noteLinked(const std::string& from, const std::string& to);
    // The account's rows at `path` go; with `item`, all of its rows that name that item, wherever.
    void forget(const std::string& path);
    void forgetItem(const ItemIdentity& item);
    // The account's rows at `path` and below it go.
    void forgetBelow(const std::string& path);

    // The helper is about to note many rows for the account's extension at `path` and below it. One look tells whether
    // the account has rows there under no name, which each of them would take over; where it has none, they need not
    // look one by one, until the record moves rows or notes one under no name itself.
    void prepareRowsBelow(const std::string& path);

    void commit();
    // Commits what was noted so far and goes on in a new transaction: for an act that must not outlive a kill
    // unrecorded.
    void checkpoint();

private:
    class Statement;

    // An account has one row for each path and item: what a call that names no extension places where her row
    // stands keeps that row's name; what a call of our own places for an extension gives it that name, and so it does
    // to her rows under no name of the folders on its way, which the other calls made for it.
    void noteOwnRow(const std::string& extension, const std::string& recorded, const ItemIdentity& item);
    void claimFoldersOnTheWay(const std::string& extension, const std::string& recorded);
    void dropUnnamedTwins(const std::string& recorded);
    bool isKnownWithoutUnnamedRows(std::string_view recorded) const;

    Statement prepared(const char* sql);
    void check(int result, int expected) const;
    void execute(const char* sql) const;

    uid_t m_account;
    sqlite3* m_connection;  // the thread's, kept open for its next requests
    bool m_isCommitted = false;
    std::set<std::string> m_claimed;  // the extensions' folders on the way, each claimed once
    std::string m_lastClaimed;
    std::string m_lastClaimedFor;
    std::vector<std::string> m_withoutUnnamedRows;  // folders where the account has no row under no name
};

}  // namespace helper

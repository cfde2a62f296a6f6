/*
 * Keeps in an SQLite table which item, told by device, inode and Born, was placed at which path
 * for which account and extension. One PlacedRecord is one write transaction for one account: its
 * constructor begins it, commit() ends it, and the destructor rolls back what was not committed.
 * The statements run through a connection and a set of prepared statements that are kept per
 * thread. Paths go through recordedPath() first, since the table compares them as text. A row with
 * an empty ExtName gives way to a named one of the same account and path, and the lists in memory
 * only spare statements that would find no such row.
 */
#include "PlacedRecord.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <sqlite3.h>

#include "platform/Folders.h"
#include "privileged/HelperProtocol.h"

namespace helper {
namespace {

// Records begin by taking the write lock, so a second writer waits here for up to 60 seconds
// before its call fails.
constexpr int kBusyTimeoutMilliseconds = 60'000;

// SQLite keeps signed 64-bit integers; the bits of the unsigned ids are kept as they are.
std::int64_t stored(std::uint64_t value) {
    // The largest unsigned value becomes -1, which does no harm because the statements compare ids
    // only for equality.
    return static_cast<std::int64_t>(value);
}

// The message is that of the connection's latest call, so check a result before making another
// call on the connection.
int failIfNot(sqlite3* connection, int result, int expected) {
    if (result != expected)
        throw std::runtime_error(std::string("the record of placed items: ") + sqlite3_errmsg(connection));
    return result;
}

struct Release {
    void operator()(sqlite3* connection) const { sqlite3_close(connection); }
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// The record's connection of a thread, opened once and kept with its statements: each client of the helper has a
// thread of its own, and a removal asks for its items one by one. A record file that was replaced is opened afresh.
struct KeptConnection {
    sqlite3* get() {
        const auto path = recordPath();
        struct stat facts {};
        const bool isThere = ::lstat(path.c_str(), &facts) == 0;
        if (connection && isThere && std::pair(facts.st_dev, facts.st_ino) == file)
            return connection.get();
        // The statements go first, because sqlite3_close() refuses to close a connection that
        // still has unfinalized ones.
        statements.clear();
        connection.reset();
        sqlite3* opened = nullptr;
        const int result = sqlite3_open_v2(path.c_str(), &opened,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
        // SQLite may hand out a connection even when opening fails, so it is owned before the
        // result is checked.
        std::unique_ptr<sqlite3, Release> made(opened);
        failIfNot(opened, result, SQLITE_OK);
        failIfNot(opened, sqlite3_busy_timeout(opened, kBusyTimeoutMilliseconds), SQLITE_OK);
        // Ordinary users could not read a write-ahead log in root's folder, so the journal is a file that each commit
        // only empties.
        failIfNot(
            opened,
            sqlite3_exec(opened, "PRAGMA journal_mode=TRUNCATE; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr),
            SQLITE_OK);
        prepareRecordTable(opened);
        // The open may just have created the file, so the facts are read again; the earlier ones
        // may describe no file or a replaced one.
        if (::lstat(path.c_str(), &facts) != 0)
            throw std::system_error(errno, std::generic_category(), path);
        file = {facts.st_dev, facts.st_ino};
        // Kept only after all steps succeeded: a failure before this leaves no connection, and the
        // next call starts afresh.
        connection = std::move(made);
        return connection.get();
    }

    // Declared before the statements so that it is destroyed after them.
    std::unique_ptr<sqlite3, Release> connection;
    // The key is the address of the SQL text, not its content, so pass string literals, which keep
    // their address.
    std::map<const char*, std::unique_ptr<sqlite3_stmt, Release>> statements;
    std::pair<dev_t, ino_t> file{};
};

thread_local KeptConnection keptConnection;

}  // namespace

// "/a//b/" becomes "/a/b" and "//" becomes "/"; an empty path stays empty. Components such as ".."
// are not resolved.
std::string recordedPath(std::string_view path) {
    std::string recorded;
    recorded.reserve(path.size());
    for (const char character : path) {
        if (character != '/' || !recorded.ends_with('/'))
            recorded.push_back(character);
    }
    while (recorded.size() > 1 && recorded.ends_with('/'))
        recorded.pop_back();
    return recorded;
}

// SQLite creates the file but no folder, so the folder must exist before a record is first opened.
std::string recordPath() {
    return platform::standardFolder(platform::MachineFolder::ApplicationSupport) + "/Corvane/MORO/Configuration/DB/" +
           CORVANE_KIVO::helper_protocol::kPlacedRecordFile;
}

// Keyed by the path first, as the helper looks its items up, in one tree.
void prepareRecordTable(sqlite3* connection, const char* database) {
    const auto sql = std::string("CREATE TABLE IF NOT EXISTS ") + database +
                     ".Tb_HelperPlacedPath(FilePath TEXT NOT NULL, UserUID INTEGER NOT NULL, ExtName TEXT NOT NULL, "
                     "Device INTEGER NOT NULL, Inode INTEGER NOT NULL, Born INTEGER NOT NULL, "
                     "PRIMARY KEY (FilePath, UserUID, ExtName)) WITHOUT ROWID";
    failIfNot(connection, sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
}

// A prepared statement of the record, bound anew for each use.
class PlacedRecord::Statement {
public:
    using Value = std::variant<std::int64_t, std::string_view>;

    // Does not own the statement, which stays in the thread's map for the next use.
    Statement(sqlite3* connection, sqlite3_stmt* statement) : m_connection(connection), m_statement(statement) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // A SELECT that stopped at its first row would otherwise stay active and hold on to its read.
    ~Statement() { sqlite3_reset(m_statement); }

    // Whether it gives a row.
    bool run(const std::vector<Value>& values) {
        sqlite3_reset(m_statement);
        for (size_t index = 0; index < values.size(); ++index) {
            // SQLite counts parameters from 1, so values[0] is ?1. A reset keeps old bindings, so
            // a parameter left out would silently use the value of an earlier run.
            const int position = static_cast<int>(index) + 1;
            // SQLITE_STATIC makes SQLite read the caller's text without copying it, so the text
            // must outlive the step; temporaries in the calling expression do.
            const auto* text = std::get_if<std::string_view>(&values[index]);
            failIfNot(m_connection,
                      text ? sqlite3_bind_text64(m_statement, position, text->data(), text->size(), SQLITE_STATIC,
                                                 SQLITE_UTF8)
                           : sqlite3_bind_int64(m_statement, position, std::get<std::int64_t>(values[index])),
                      SQLITE_OK);
        }
        // One step is enough: a SELECT stops at its first row, and the changing statements used
        // here run to their end.
        const int step = sqlite3_step(m_statement);
        if (step != SQLITE_ROW)
            failIfNot(m_connection, step, SQLITE_DONE);
        return step == SQLITE_ROW;
    }

private:
    sqlite3* m_connection;
    sqlite3_stmt* m_statement;
};

// IMMEDIATE takes the write lock at once, so no other writer can come between a look-up and the
// change that rests on it. A second record on the same connection fails here while the first is
// open.
PlacedRecord::PlacedRecord(uid_t account) : m_account(account), m_connection(keptConnection.get()) {
    execute("BEGIN IMMEDIATE");
}

PlacedRecord::~PlacedRecord() {
    if (!m_isCommitted)
        sqlite3_exec(m_connection, "ROLLBACK", nullptr, nullptr, nullptr);
}

void PlacedRecord::check(int result, int expected) const {
    failIfNot(m_connection, result, expected);
}

void PlacedRecord::execute(const char* sql) const {
    check(sqlite3_exec(m_connection, sql, nullptr, nullptr, nullptr), SQLITE_OK);
}

// A statement is kept for the thread that runs it, on the record's connection: a copy may tell what it placed from a
// thread of its own.
PlacedRecord::Statement PlacedRecord::prepared(const char* sql) {
    // If preparing throws, the slot stays empty and the next call prepares again.
    auto& kept = keptConnection.statements[sql];
    if (!kept) {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v2(m_connection, sql, -1, &statement, nullptr), SQLITE_OK);
        kept.reset(statement);
    }
    return {m_connection, kept.get()};
}

// Any extension of the account will do, but the identity must match: a file put at the path later
// under another inode does not count.
bool PlacedRecord::isPlaced(const std::string& path, const ItemIdentity& item) {
    return prepared("SELECT 1 FROM Tb_HelperPlacedPath WHERE FilePath=?1 AND UserUID=?2 AND Device=?3 AND Inode=?4 "
                    "AND Born=?5 LIMIT 1")
        .run({recordedPath(path), m_account, stored(item.device), stored(item.inode), item.born});
}

bool PlacedRecord::isUsedByOthers(const std::string& path, const ItemIdentity& item) {
    return prepared("SELECT 1 FROM Tb_HelperPlacedPath WHERE FilePath=?1 AND UserUID<>?2 AND Device=?3 AND Inode=?4 "
                    "AND Born=?5 LIMIT 1")
        .run({recordedPath(path), m_account, stored(item.device), stored(item.inode), item.born});
}

// An empty name on either side matches any. A row for "A" answers a request for "A" or for none,
// but not one for "B".
bool PlacedRecord::isPlacedForOthers(const std::string& extension, const std::string& path, const ItemIdentity& item) {
    return prepared("SELECT 1 FROM Tb_HelperPlacedPath WHERE FilePath=?1 AND UserUID<>?2 AND Device=?3 AND Inode=?4 "
                    "AND Born=?5 AND (ExtName=?6 OR ExtName='' OR ?6='') LIMIT 1")
        .run({recordedPath(path), m_account, stored(item.device), stored(item.inode), item.born, extension});
}

// Without an extension, the account's rows for the path all get the new identity, and an unnamed
// row is added only if there were none. With one, the named row replaces the unnamed one, and
// unnamed rows of the folders above pass to that extension.
void PlacedRecord::noteOwnRow(const std::string& extension, const std::string& recorded, const ItemIdentity& item) {
    const std::vector<Statement::Value> values{recorded,           m_account, stored(item.device),
                                               stored(item.inode), item.born, extension};
    if (extension.empty()) {
        m_withoutUnnamedRows.clear();
        prepared("UPDATE Tb_HelperPlacedPath SET Device=?3, Inode=?4, Born=?5 WHERE FilePath=?1 AND UserUID=?2")
            .run({recorded, m_account, stored(item.device), stored(item.inode), item.born});
        // The count includes matched rows whose values did not change, so zero means that the
        // account has no row for this path.
        if (sqlite3_changes(m_connection) > 0)
            return;
    } else {
        // ExtName is part of the key, so the insert below would not replace the unnamed row by
        // itself.
        if (!isKnownWithoutUnnamedRows(recorded))
            prepared("DELETE FROM Tb_HelperPlacedPath WHERE FilePath=?1 AND UserUID=?2 AND ExtName=''")
                .run({recorded, m_account});
        claimFoldersOnTheWay(extension, recorded);
    }
    prepared("INSERT OR REPLACE INTO Tb_HelperPlacedPath(FilePath,UserUID,Device,Inode,Born,ExtName) "
             "VALUES(?1,?2,?3,?4,?5,?6)")
        .run(values);
}

// Asks once for a whole folder, so that noting many files below it needs no DELETE for each. Only
// the answer "none" is remembered; methods that may bring in unnamed rows clear the list.
void PlacedRecord::prepareRowsBelow(const std::string& path) {
    auto recorded = recordedPath(path);
    const bool hasUnnamedRows =
        prepared("SELECT 1 FROM Tb_HelperPlacedPath WHERE UserUID=?2 AND ExtName='' AND (FilePath=?1 OR (FilePath>?1 "
                 "|| '/' AND FilePath<?1 || '0')) LIMIT 1")
            .run({recorded, m_account});
    if (!hasUnnamedRows)
        m_withoutUnnamedRows.push_back(std::move(recorded));
}

bool PlacedRecord::isKnownWithoutUnnamedRows(std::string_view recorded) const {
    return std::ranges::any_of(m_withoutUnnamedRows, [&](const std::string& folder) {
        // The next character must end a component: "/a/b" covers "/a/b/c" but not "/a/bc".
        return recorded.starts_with(folder) && (recorded.size() == folder.size() || recorded[folder.size()] == '/');
    });
}

// The files of one folder come one after the other, so the folder that was claimed last is asked first. A folder where
// the account is known to have no row under no name has none to claim.
void PlacedRecord::claimFoldersOnTheWay(const std::string& extension, const std::string& recorded) {
    const std::string_view parent = std::string_view(recorded).substr(0, recorded.rfind('/'));
    if (parent == m_lastClaimed && extension == m_lastClaimedFor)
        return;
    m_lastClaimed = parent;
    m_lastClaimedFor = extension;
    // For "/a/b/c" this visits "/a/b", then "/a", and stops before the root.
    for (auto end = recorded.rfind('/'); end != std::string::npos && end > 0; end = recorded.rfind('/', end - 1)) {
        if (isKnownWithoutUnnamedRows(std::string_view(recorded).substr(0, end)))
            continue;
        const auto folder = recorded.substr(0, end);
        auto key = extension;
        // The zero byte keeps pairs apart: "x" with "/y/z" and "x/y" with "/z" would otherwise
        // give the same key.
        key += '\0';
        key += folder;
        // An earlier walk for this extension already went on from here to the top.
        if (!m_claimed.insert(std::move(key)).second)
            return;
        // If the account already has a row for this folder and extension, the renamed row takes
        // its place instead of breaking the key.
        prepared("UPDATE OR REPLACE Tb_HelperPlacedPath SET ExtName=?3 WHERE FilePath=?1 AND UserUID=?2 AND ExtName=''")
            .run({folder, m_account, extension});
    }
}

void PlacedRecord::notePlaced(const std::string& extension, const std::string& path, const ItemIdentity& item) {
    noteOwnRow(extension, recordedPath(path), item);
}

void PlacedRecord::noteNew(const std::string& extension, const std::string& path, const ItemIdentity& item) {
    noteOwnRow(extension, recordedPath(path), item);
}

// Has no condition on the account: the rows of all accounts and extensions that held the old
// identity follow to the new one. ?2 to ?4 are the new identity, ?5 to ?7 the old.
void PlacedRecord::noteReplaced(const std::string& path, const ItemIdentity& old, const ItemIdentity& item) {
    prepared("UPDATE Tb_HelperPlacedPath SET Device=?2, Inode=?3, Born=?4 WHERE FilePath=?1 AND Device=?5 AND "
             "Inode=?6 AND Born=?7")
        .run({recordedPath(path), stored(item.device), stored(item.inode), item.born, stored(old.device),
              stored(old.inode), old.born});
}

// The paths below a folder are those that begin with its path and a "/", which sort before those that continue with
// "0", the character after it, and so the index finds them.
void PlacedRecord::noteMoved(const std::string& from, const std::string& to) {
    const auto source = recordedPath(from);
    const auto destination = recordedPath(to);
    // Moving "/a/b" to "/x" turns "/a/b/c" into "/x" and the text from character 5, "/c"; the
    // folder's own row gets an empty rest. Rows of other accounts stay.
    prepared("UPDATE OR REPLACE Tb_HelperPlacedPath SET FilePath=?3 || substr(FilePath, length(?1) + 1) "
             "WHERE UserUID=?2 AND (FilePath=?1 OR (FilePath>?1 || '/' AND FilePath<?1 || '0'))")
        .run({source, m_account, destination});
    // The moved rows may include unnamed ones, now below a folder remembered as having none.
    m_withoutUnnamedRows.clear();
    dropUnnamedTwins(destination);
}

// A row under no name where the account has a named one for the same path says nothing more.
void PlacedRecord::dropUnnamedTwins(const std::string& recorded) {
    prepared("DELETE FROM Tb_HelperPlacedPath AS row WHERE UserUID=?2 AND ExtName='' AND (FilePath=?1 OR (FilePath>?1 "
             "|| '/' AND FilePath<?1 || '0')) AND EXISTS (SELECT 1 FROM Tb_HelperPlacedPath AS named WHERE "
             "named.FilePath=row.FilePath AND named.UserUID=row.UserUID AND named.ExtName<>'')")
        .run({recorded, m_account});
}

// Copies the account's rows for this one path, with extensions and identity unchanged, as a second
// hard link has the same inode. Rows below the path are not copied.
void PlacedRecord::noteLinked(const std::string& from, const std::string& to) {
    prepared("INSERT OR REPLACE INTO Tb_HelperPlacedPath(UserUID,ExtName,FilePath,Device,Inode,Born) "
             "SELECT UserUID, ExtName, ?3, Device, Inode, Born FROM Tb_HelperPlacedPath WHERE UserUID=?2 AND "
             "FilePath=?1")
        .run({recordedPath(from), m_account, recordedPath(to)});
    m_withoutUnnamedRows.clear();
    dropUnnamedTwins(recordedPath(to));
}

// Takes the rows of all the account's extensions, whatever identity they hold.
void PlacedRecord::forget(const std::string& path) {
    prepared("DELETE FROM Tb_HelperPlacedPath WHERE FilePath=?1 AND UserUID=?2").run({recordedPath(path), m_account});
}

// Finds the item under any path. The key begins with the path, so it cannot narrow this search.
void PlacedRecord::forgetItem(const ItemIdentity& item) {
    prepared("DELETE FROM Tb_HelperPlacedPath WHERE UserUID=?1 AND Device=?2 AND Inode=?3 AND Born=?4")
        .run({m_account, stored(item.device), stored(item.inode), item.born});
}

// The folder's own row goes too.
void PlacedRecord::forgetBelow(const std::string& path) {
    const auto folder = recordedPath(path);
    prepared("DELETE FROM Tb_HelperPlacedPath WHERE UserUID=?2 AND (FilePath=?1 OR (FilePath>?1 || '/' AND "
             "FilePath<?1 || '0'))")
        .run({folder, m_account});
}

void PlacedRecord::commit() {
    // If this throws, the flag stays unset and the destructor rolls back.
    execute("COMMIT");
    m_isCommitted = true;
}

// Makes the work so far permanent, so a later rollback undoes only what follows. The lock is free
// for a moment in between, and another writer may change rows then.
void PlacedRecord::checkpoint() {
    execute("COMMIT; BEGIN IMMEDIATE");
}

}  // namespace helper

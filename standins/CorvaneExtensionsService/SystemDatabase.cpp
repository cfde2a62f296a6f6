#include "SystemDatabase.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <Poco/NumberParser.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sqlite3.h>

#include "PlacedRecord.h"
#include "RecordStatements.h"
#include "platform/Folders.h"
#include "platform/MachineDescription.h"

namespace helper {
namespace {

using Json = rapidjson::Value;

constexpr int kBusyTimeoutMilliseconds = 60'000;

void require(bool condition, const char* failure) {
    if (!condition)
        throw std::runtime_error(failure);
}

const Json& memberOf(const Json& object, const char* name) {
    require(object.IsObject(), "an object is expected");
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd())
        throw std::runtime_error(std::string(name) + " is missing");
    return member->value;
}

std::string_view textOf(const Json& value) {
    require(value.IsString(), "a text is expected");
    return {value.GetString(), value.GetStringLength()};
}

int integerOf(const Json& value) {
    require(value.IsInt(), "an integer is expected");
    return value.GetInt();
}

bool carries(const Json& row, const Marker& marker) {
    if (!marker.member)
        return true;
    const auto& value = memberOf(row, marker.member);
    if (const auto* number = std::get_if<int>(&marker.value))
        return integerOf(value) == *number;
    return textOf(value) == std::get<const char*>(marker.value);
}

const RecordStatement& statementFor(int table, int type, const Json& row) {
    const auto statement = std::ranges::find_if(recordStatements(), [&](const RecordStatement& candidate) {
        return candidate.table == table && candidate.type == type && carries(row, candidate.onlyWith);
    });
    require(statement != recordStatements().end(), "the table takes no record of that type");
    return *statement;
}

// A connection with one transaction, which is rolled back unless it is committed.
class Transaction {
public:
    // One that stays open between requests keeps its changes in memory until it commits: written into the file
    // before, they would lock out the client, which reads the database between the parts. It locks a database only
    // when it first writes there, so that the record of placed items stays free for the helper's other work until the
    // last part.
    explicit Transaction(const std::string& path, bool staysOpen = false) {
        sqlite3* connection = nullptr;
        const int opened =
            sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
        m_connection.reset(connection);
        check(opened);
        check(sqlite3_busy_timeout(connection, kBusyTimeoutMilliseconds));
        attachRecord();
        if (staysOpen)
            execute("PRAGMA cache_spill=OFF");
        // Ordinary users could not read a write-ahead log in root's folder.
        execute("PRAGMA foreign_keys=OFF; PRAGMA journal_mode=DELETE; PRAGMA placed.journal_mode=TRUNCATE; "
                "PRAGMA placed.synchronous=OFF");
        prepareRecordTable(connection, "placed");
        execute(staysOpen ? "BEGIN" : "BEGIN IMMEDIATE");
        // An older helper kept such a table in the system database, with rows that it took from batches.
        execute("DROP TABLE IF EXISTS main.Tb_HelperPlacedPath");
    }

    void run(const RecordStatement& statement, const Json& row) {
        const auto& [prepared, members] = prepareOnce(statement);
        for (int index = 1; const char* member : members) {
            const auto& value = memberOf(row, member);
            check(value.IsString() ? sqlite3_bind_text64(prepared.get(), index, value.GetString(),
                                                         value.GetStringLength(), SQLITE_STATIC, SQLITE_UTF8)
                                   : sqlite3_bind_int(prepared.get(), index, integerOf(value)));
            ++index;
        }
        check(sqlite3_step(prepared.get()), SQLITE_DONE);
        check(sqlite3_reset(prepared.get()));
    }

    // Whether a batch of that id has been committed already. The ids of the latest batches are kept in the database
    // itself, so that the one transaction both applies a batch and notes that it has.
    bool hasApplied(std::string_view batchId) {
        execute("CREATE TABLE IF NOT EXISTS Tb_AppliedBatch(BatchID TEXT PRIMARY KEY NOT NULL)");
        return query("SELECT COUNT(*) FROM Tb_AppliedBatch WHERE BatchID=?", batchId) > 0;
    }

    void noteApplied(std::string_view batchId) {
        query("INSERT INTO Tb_AppliedBatch(BatchID) VALUES (?)", batchId);
        execute("DELETE FROM Tb_AppliedBatch WHERE rowid <= (SELECT MAX(rowid) FROM Tb_AppliedBatch) - 1000");
    }

    void commit() { execute("COMMIT"); }

private:
    struct Release {
        void operator()(sqlite3* connection) const { sqlite3_close(connection); }
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };

    void check(int result, int expected = SQLITE_OK) const {
        if (result != expected)
            throw std::runtime_error(sqlite3_errmsg(m_connection.get()));
    }

    void execute(const char* sql) { check(sqlite3_exec(m_connection.get(), sql, nullptr, nullptr, nullptr)); }

    // The record of what this helper placed for accounts, which batches may take rows away from, beside the system
    // database; made where it is missing.
    void attachRecord() {
        const auto path = recordPath();
        sqlite3* record = nullptr;
        const int made = sqlite3_open_v2(path.c_str(), &record,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
        sqlite3_close(record);
        check(made);
        sqlite3_stmt* prepared = nullptr;
        check(sqlite3_prepare_v2(m_connection.get(), "ATTACH DATABASE ?1 AS placed", -1, &prepared, nullptr));
        const std::unique_ptr<sqlite3_stmt, Release> statement(prepared);
        check(sqlite3_bind_text64(prepared, 1, path.data(), path.size(), SQLITE_STATIC, SQLITE_UTF8));
        check(sqlite3_step(prepared), SQLITE_DONE);
    }

    // Runs a statement with one text parameter, and gives the first column of its first row, 0 without one.
    int query(const char* sql, std::string_view text) {
        sqlite3_stmt* prepared = nullptr;
        check(sqlite3_prepare_v2(m_connection.get(), sql, -1, &prepared, nullptr));
        const std::unique_ptr<sqlite3_stmt, Release> statement(prepared);
        check(sqlite3_bind_text64(prepared, 1, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
        const int step = sqlite3_step(prepared);
        if (step != SQLITE_ROW)
            check(step, SQLITE_DONE);
        return step == SQLITE_ROW ? sqlite3_column_int(prepared, 0) : 0;
    }

    // A statement with the member names of its parameters, in their order.
    struct Prepared {
        std::unique_ptr<sqlite3_stmt, Release> statement;
        std::vector<const char*> members;
    };

    const Prepared& prepareOnce(const RecordStatement& statement) {
        auto& kept = m_prepared[&statement];
        if (!kept.statement) {
            sqlite3_stmt* prepared = nullptr;
            check(sqlite3_prepare_v2(m_connection.get(), statement.sql.c_str(), -1, &prepared, nullptr));
            kept.statement.reset(prepared);
            for (int index = 1; index <= sqlite3_bind_parameter_count(prepared); ++index)
                kept.members.push_back(sqlite3_bind_parameter_name(prepared, index) + 1);
        }
        return kept;
    }

    std::unique_ptr<sqlite3, Release> m_connection;
    std::map<const RecordStatement*, Prepared> m_prepared;
};

constexpr int kHelperPlacedTable = 20;

void applyRecord(Transaction& transaction, const Json& record, uid_t peerUid) {
    require(textOf(memberOf(record, "database")) == "Extension", "the record is for another database");
    const int table = integerOf(memberOf(record, "table"));
    const int type = integerOf(memberOf(record, "type"));
    const auto applyRow = [&](const Json& row) {
        // Only the helper's own acts add to that record; an account may only take its own rows away.
        if (table == kHelperPlacedTable)
            require(peerUid == 0 || integerOf(memberOf(row, "UserUID")) == static_cast<int>(peerUid),
                    "the record names another user than the client's");
        transaction.run(statementFor(table, type, row), row);
    };

    if (const auto& data = memberOf(record, "data"); data.IsArray())
        std::for_each(data.Begin(), data.End(), applyRow);
    else
        applyRow(data);
}

// The machine's system database, which the request must name.
std::string databaseOf(const Json& request) {
    auto path = platform::standardFolder(platform::MachineFolder::ApplicationSupport) +
                "/Corvane/MORO/Configuration/DB/MoroSys.db";
    require(std::filesystem::path(textOf(memberOf(request, "ExtensionDBPath"))).lexically_normal() == path,
            "the path is not the system database's");
    return path;
}

const Json& recordsOf(const Json& request) {
    const auto& records = memberOf(request, "Query");
    require(records.IsArray(), "the query is no array");
    return records;
}

// Plays a helper that ends, or falls silent for a while, between its commit and its answer.
void afterCommit() {
    const platform::MachineDescription description;
    if (description.value("helper-exits-after-commit") == "yes")
        std::_Exit(EXIT_SUCCESS);
    if (unsigned seconds = 0;
        Poco::NumberParser::tryParseUnsigned(description.value("helper-pauses-after-commit"), seconds))
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

void applyRequest(const Json& request, uid_t peerUid) {
    const auto path = databaseOf(request);
    const auto& records = recordsOf(request);

    // A client that lost the connection sends its batch again, and one that the helper had committed must not be
    // applied twice. A batch without an id, from an older client, is applied as before.
    const auto idMember = request.FindMember("BatchID");
    const auto batchId = idMember == request.MemberEnd() ? std::string_view() : textOf(idMember->value);
    Transaction transaction(path);
    if (!batchId.empty() && transaction.hasApplied(batchId))
        return;
    for (const auto& record : records.GetArray())
        applyRecord(transaction, record, peerUid);
    if (!batchId.empty())
        transaction.noteApplied(batchId);
    transaction.commit();
    afterCommit();
}

// The batches whose first parts have come and whose last has not, by id. Each is taken out while a part of it is
// applied, so that the lock is never held for the database's work; only the connection that brought its first part
// may take it.
struct OpenBatch {
    std::unique_ptr<Transaction> transaction;
    int nextPart = 0;
    const void* connection = nullptr;
    // Its records of the placed items, which the last part applies.
    rapidjson::Document later{rapidjson::kArrayType};
};
std::mutex openBatchesGuard;
std::map<std::string, OpenBatch, std::less<>> openBatches;

// A copy whose texts lie in `owner`'s memory rather than in the part's text, which goes when the part has been applied.
Json ownedCopy(const Json& record, rapidjson::Document& owner) {
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    record.Accept(writer);
    rapidjson::Document copy(&owner.GetAllocator());
    copy.Parse<rapidjson::kParseIterativeFlag>(text.GetString(), text.GetSize());
    return std::move(copy.Move());
}

std::optional<OpenBatch> takeOpenBatch(std::string_view batchId, const void* connection) {
    const std::scoped_lock lock(openBatchesGuard);
    const auto found = openBatches.find(batchId);
    if (found == openBatches.end())
        return std::nullopt;
    require(found->second.connection == connection, "the batch is another connection's");
    auto batch = std::move(found->second);
    openBatches.erase(found);
    return batch;
}

// A connection has one batch open at a time, so that a client holds at most one transaction of the helper's.
bool hasOpenBatch(const void* connection) {
    const std::scoped_lock lock(openBatchesGuard);
    return std::ranges::any_of(openBatches, [&](const auto& open) { return open.second.connection == connection; });
}

void applyPart(const Json& request, const BatchPart& part, uid_t peerUid) {
    const auto path = databaseOf(request);
    const auto batchId = textOf(memberOf(request, "BatchID"));
    require(!batchId.empty(), "a batch in parts needs an id");
    auto batch = takeOpenBatch(batchId, part.connection);
    if (part.isAbort)
        return;
    if (!batch && part.number > 0) {
        require(part.isLast && Transaction(path).hasApplied(batchId), "no such batch is open");
        return;
    }
    if (!batch) {
        require(!hasOpenBatch(part.connection), "the connection has a batch open already");
        batch = OpenBatch{std::make_unique<Transaction>(path, true), 0, part.connection};
        require(!batch->transaction->hasApplied(batchId), "the batch has been applied already");
    }
    require(batch->nextPart == part.number, "the part does not follow");
    auto& later = batch->later;
    for (const auto& record : recordsOf(request).GetArray()) {
        if (part.isLast || integerOf(memberOf(record, "table")) != kHelperPlacedTable)
            applyRecord(*batch->transaction, record, peerUid);
        else
            later.PushBack(ownedCopy(record, later), later.GetAllocator());
    }
    if (!part.isLast) {
        ++batch->nextPart;
        const std::scoped_lock lock(openBatchesGuard);
        require(openBatches.try_emplace(std::string(batchId), std::move(*batch)).second, "another batch has that id");
        return;
    }
    for (const auto& record : later.GetArray())
        applyRecord(*batch->transaction, record, peerUid);
    batch->transaction->noteApplied(batchId);
    batch->transaction->commit();
    afterCommit();
}

CORVANE_KIVO::KivoStatus reportedFailure(const std::exception& failure, const char* call) {
    std::cerr << call << ": " << failure.what() << '\n';
    return CORVANE_KIVO::kErrHelperDBWriteFailed;
}

// Its texts lie in `json`, which must outlive it. A zero would end the text early, and is no JSON.
rapidjson::Document parsed(std::string& json) {
    rapidjson::Document request;
    require(json.find('\0') == std::string::npos &&
                !request.ParseInsitu<rapidjson::kParseIterativeFlag>(json.data()).HasParseError(),
            "the request is not JSON");
    return request;
}

}  // namespace

CORVANE_KIVO::KivoStatus writeToSystemDatabase(std::string json, uid_t peerUid) {
    try {
        applyRequest(parsed(json), peerUid);
        return CORVANE_KIVO::kSuccess;
    } catch (const std::exception& failure) {
        return reportedFailure(failure, "WriteToDB");
    }
}

CORVANE_KIVO::KivoStatus writePartToSystemDatabase(std::string json, const BatchPart& part, uid_t peerUid) {
    try {
        applyPart(parsed(json), part, peerUid);
        return CORVANE_KIVO::kSuccess;
    } catch (const std::exception& failure) {
        return reportedFailure(failure, "WriteToDBPart");
    }
}

void dropBatchesOf(const void* connection) {
    const std::scoped_lock lock(openBatchesGuard);
    std::erase_if(openBatches, [&](const auto& batch) { return batch.second.connection == connection; });
}

}  // namespace helper

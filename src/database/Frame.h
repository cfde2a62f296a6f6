// What every operation of the database class shares: the session test, the catch arms and the two roads of a write.
#pragma once

#include <concepts>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "KivoCoreLib.h"
#include "database/Session.h"
#include "privileged/records/WriteRecord.h"

namespace CORVANE_KIVO::sql {

// What stands between an operation's name and the text of an SQLite error. The log has all of these spellings.
inline constexpr char kReaderWording[] = ": SQLiteException ";
inline constexpr char kWriterWording[] = " SQLiteException :";
inline constexpr char kTightWording[] = ":SQLiteException ";
inline constexpr char kSpacedWording[] = "SQLite Exception : ";

// How an operation's failure is reported. A bare name gives the usual way: the log line starts with "<name> failed"
// in quotes, and the text of an SQLite or POCO exception is added to the return data.
struct Step {
    enum class ReturnData { None, SQLite, Poco };  // the exceptions whose text is added

    Step(const char* operation) : name(operation) {}

    Step withSuffix(const char* text) const { return with(&Step::suffix, text); }
    Step withWording(const char* text) const { return with(&Step::sqliteWording, text); }
    Step withSmallError() const { return with(&Step::hasSmallError, true); }
    Step withoutReturnData() const { return with(&Step::returnData, ReturnData::None); }
    Step withOnlySQLiteReturnData() const { return with(&Step::returnData, ReturnData::SQLite); }

    const char* name;
    const char* suffix = " failed";
    const char* sqliteWording = nullptr;  // by default that of the road: a reader's or a writer's
    bool hasSmallError = false;           // "Last error" in place of "Last Error"
    ReturnData returnData = ReturnData::Poco;

private:
    template <typename Field>
    Step with(Field Step::*field, Field value) const {
        Step changed = *this;
        changed.*field = value;
        return changed;
    }
};

// An operation's own statements: a function of the session that returns a status, or nothing for success.
class Work {
public:
    template <std::invocable<Session&> Function>
    Work(Function function)
        : m_function([function = std::move(function)](Session& session) -> KivoStatus {
              if constexpr (std::is_void_v<std::invoke_result_t<Function, Session&>>) {
                  function(session);
                  return kSuccess;
              } else {
                  return function(session);
              }
          }) {}

    KivoStatus operator()(Session& session) const { return m_function(session); }

private:
    std::function<KivoStatus(Session&)> m_function;
};

// The same change as records for the privileged helper: a short list, or a function that makes them only when they
// are needed. That function may read the database. A writer of many rows hands each record to a sink as it makes it,
// so that they are never all held at once.
class Records {
public:
    Records(std::initializer_list<CWriteRecord> records) : m_make([list = WriteRecords(records)] { return list; }) {}
    template <std::invocable Function>
    Records(Function make) : m_make(std::move(make)) {}
    template <std::invocable<const RecordSink&> Function>
    Records(Function stream) : m_stream(std::move(stream)) {}

    // Hands them to the open batch, or at once to the helper.
    KivoStatus send() const;

private:
    std::function<WriteRecords()> m_make;
    std::function<void(const RecordSink&)> m_stream;
};

// In all three no exception gets out: it is logged and gives kErrDBException. The first two answer
// kErrDBNoSession when the session is null.

// Runs the work as it is.
KivoStatus run(const Step& step, Session* session, const Work& work);

// Runs the work in the caller's transaction, or else in one of its own that a failure rolls back.
KivoStatus runInTransaction(const Step& step, Session* session, const Work& work);

// Hands the records, once all are made, to the open batch or at once to the helper.
KivoStatus queue(const Step& step, const Records& records);

// For an operation that answers yes or no, and `onFailure` when it cannot tell. An exception is logged as "Failed in
// function ", the `wording` and its text.
bool ask(const char* wording, Session* session, bool onFailure, const std::function<bool(Session&)>& question);

// For a query whose first column is COUNT(*): fills the variables from the other columns of one matching row, or else
// with 0 and empty texts, which gives kErrDBNotFound.
template <typename... Columns>
KivoStatus selectCounted(Session& session, const std::string& query, const Values& values, Columns&... columns) {
    int count = 0;
    session.selectOne(query, values, count, columns...);
    return count > 0 ? kSuccess : kErrDBNotFound;
}

// Whether the exception in flight was reported by SQLite itself. Only for use inside a catch block.
bool isSQLiteException();

}  // namespace CORVANE_KIVO::sql

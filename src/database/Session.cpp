/*
 * Runs SQL on one SQLite connection through POCO and keeps nested transactions on it. Executing
 * statements and visiting rows both end in run, which binds values through ValueBinding and passes
 * rows to a visitor through RowExtraction. m_transactionDepth counts the open levels: begin raises
 * it, commit and rollback lower it, and run compares it with SQLite's own state before a
 * statement. transact wraps work in these steps, or joins a transaction that is already open.
 */
#include "database/Session.h"

#include <algorithm>
#include <atomic>
#include <span>

#include <Poco/Data/DataException.h>
#include <Poco/Data/SQLite/Connector.h>
#include <Poco/Data/SQLite/SQLiteException.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/SessionFactory.h>

#include "foundation/Exceptions.h"
#include "foundation/ScopeExit.h"
#include "platform/System.h"

namespace CORVANE_KIVO::sql {
namespace {

namespace Data = Poco::Data;

// POCO keeps trying a file that cannot be opened for this long. Opening takes no lock, so there is nothing to wait for.
constexpr size_t kOpenSeconds = 0;
// A statement that meets another connection's lock is retried for up to this long before it fails.
constexpr size_t kBusySeconds = 60;

// Hands POCO the lists of values, one for each run of the prepared statement.
class ValueBinding final : public Data::AbstractBinding {
public:
    // Holds a view, so the rows must outlive the statement. There must be at least one, and all
    // need as many values as the first, which is the one counted.
    explicit ValueBinding(std::span<const Values> rows) : m_rows(rows) {}

    size_t numOfColumnsHandled() const override { return m_rows.front().size(); }
    size_t numOfRowsHandled() const override { return m_rows.size(); }
    bool canBind() const override { return m_next < m_rows.size(); }
    void reset() override { m_next = 0; }

    void bind(size_t position) override {
        for (const auto& value : m_rows[m_next++])
            std::visit(
                [&](const auto& content) { getBinder()->bind(position++, content, Data::AbstractBinder::PD_IN); },
                value.content);
    }

private:
    std::span<const Values> m_rows;
    size_t m_next = 0;
};

// Shows each row to a visitor while POCO stands at it.
class RowExtraction final : public Data::AbstractExtraction, public Row {
public:
    explicit RowExtraction(const std::function<void(const Row&)>& visit) : m_visit(visit) {}

    size_t numOfColumnsHandled() const override { return 1; }
    size_t numOfRowsHandled() const override { return m_rowCount; }
    size_t numOfRowsAllowed() const override { return getLimit(); }
    bool isNull(size_t) const override { return false; }
    Data::AbstractPreparation::Ptr createPreparation(PreparatorPtr&, size_t) override { return nullptr; }

    // The row is readable just during this call. The visitor picks columns by position itself, so
    // one claimed column suffices whatever the query selects.
    size_t extract(size_t) override {
        m_visit(*this);
        ++m_rowCount;
        return 1;
    }

private:
    template <typename Column>
    Column column(size_t position) const {
        // The extractor leaves its target untouched for NULL, so this initial value makes NULL
        // read as 0 or an empty string.
        Column content{};
        getExtractor()->extract(position, content);
        return content;
    }

    std::int64_t number(size_t position) const override { return column<Poco::Int64>(position); }
    std::string text(size_t position) const override { return column<std::string>(position); }

    const std::function<void(const Row&)>& m_visit;
    size_t m_rowCount = 0;
};

}  // namespace

Session::Session(const std::string& path)
    : m_connection(std::make_unique<Data::Session>(
          Data::SessionFactory::instance().create(Data::SQLite::Connector::KEY, path, kOpenSeconds))) {
    m_connection->setConnectionTimeout(kBusySeconds);
}

Session::~Session() = default;

bool Session::isConnected() const {
    return m_connection->isConnected();
}

void Session::close() {
    m_connection->close();
}

// rows points to the first of rowCount lists and must not be null: a statement without values
// still gets one empty list.
void Session::run(const std::string& statement, const Values* rows, size_t rowCount,
                  const std::function<void(const Row&)>& visit) {
    // SQLite gives a transaction up by itself when, say, the disk is full. What follows must not be stored alone.
    if (m_transactionDepth > 0 && !isInTransaction())
        throw Data::SQLite::TransactionException("the transaction was rolled back");
    // POCO reports too few values, but given too many it runs the statement for ever.
    if (std::ssize(*rows) > std::ranges::count(statement, '?'))
        throw Data::BindingException("more values than the statement takes");

    Data::Statement prepared(*m_connection);
    prepared << statement;
    if (!rows->empty())
        prepared.addBind(Poco::makeShared<ValueBinding>(std::span(rows, rowCount)));
    if (visit)
        prepared.addExtract(Poco::makeShared<RowExtraction>(visit));
    prepared.execute();
}

void Session::execute(const std::string& statement, const Values& values) {
    run(statement, &values, 1, nullptr);
}

void Session::executeForEach(const std::string& statement, const std::vector<Values>& rows) {
    if (!rows.empty())
        run(statement, rows.data(), rows.size(), nullptr);
}

void Session::forEachRow(const std::string& query, const Values& values, const std::function<void(const Row&)>& visit) {
    run(query, &values, 1, visit);
}

bool Session::visitOnlyRow(const std::string& query, const Values& values,
                           const std::function<void(const Row&)>& visit) {
    bool found = false;
    forEachRow(query, values, [&](const Row& row) {
        if (std::exchange(found, true))
            throw Data::ExtractException("value already extracted");
        visit(row);
    });
    return found;
}

int Session::count(const std::string& query, const Values& values) {
    int number = 0;
    selectOne(query, values, number);
    return number;
}

bool Session::hasTable(const std::string& name) {
    return count("SELECT COUNT(*) FROM sqlite_master where type='table' and name=?", {name}) > 0;
}

bool Session::isInTransaction() const {
    return !m_connection->getFeature("autoCommit");
}

void Session::begin() {
    // Savepoints can share one name because SQLite resolves it to the latest. Depths 0, 1 and 2
    // give BEGIN, SAVEPOINT and SAVEPOINT.
    execute(m_transactionDepth == 0 ? "BEGIN" : "SAVEPOINT nested");
    ++m_transactionDepth;
}

void Session::commit() {
    try {
        execute(m_transactionDepth == 1 ? "COMMIT" : "RELEASE nested");
        --m_transactionDepth;
    } catch (...) {
        // Whatever the level, depth 1 makes rollback address the entire transaction, so a RELEASE
        // that fails at depth 3 also gives up the outer levels and leaves the depth at 0.
        m_transactionDepth = 1;
        rollback();
        throw;
    }
    // The process's commits are counted, so that a test can end it right after any one of them.
    if (m_transactionDepth == 0) {
        static std::atomic<int> committed = 0;
        platform::checkpoint(("database-committed-" + std::to_string(++committed)).c_str());
    }
}

void Session::rollback() noexcept {
    // Lowered first, so that run skips its check for the outermost ROLLBACK, and the level counts
    // as closed even if the rollback fails.
    --m_transactionDepth;
    try {
        if (!isInTransaction())
            return;
        if (m_transactionDepth == 0) {
            execute("ROLLBACK");
        } else {
            // ROLLBACK TO undoes the work but keeps the savepoint, so RELEASE must then remove it.
            execute("ROLLBACK TO nested");
            execute("RELEASE nested");
        }
    } catch (...) {
        logException("CKivoDBWrapper::rollbackTransaction");
    }
}

KivoStatus Session::transact(const std::function<KivoStatus()>& work) {
    // A joined call leaves the outcome to the outer transaction: a negative status from work
    // undoes nothing here.
    if (m_transactionDepth > 0)
        return work();
    begin();
    // Covers an exception and a negative status from work. After commit, successful or not, the
    // depth is 0 and nothing is left to undo.
    const ScopeExit undo([&] {
        if (m_transactionDepth > 0)
            rollback();
    });
    const auto status = work();
    if (status >= 0)
        commit();
    return status;
}

}  // namespace CORVANE_KIVO::sql

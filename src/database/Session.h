// One open database file. Every value reaches SQLite bound to a "?" of its statement, in order. Whatever fails
// throws one of POCO's exceptions, which the frame of the operation (Frame.h) turns into a status.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "KivoCoreLib.h"

namespace Poco::Data {
class Session;
}

namespace CORVANE_KIVO::sql {

// Flags and enumerations are stored as their numbers.
template <typename Type>
concept Number = std::is_integral_v<Type> || std::is_enum_v<Type>;

struct Value {
    template <Number Type>
    Value(Type number) : content(static_cast<std::int64_t>(number)) {}
    Value(std::string text) : content(std::move(text)) {}
    Value(const char* text) : content(text) {}

    std::variant<std::int64_t, std::string> content;
};

using Values = std::vector<Value>;

// The rows for a statement with one "?" that runs once for each element.
std::vector<Values> oneEach(const auto& elements) {
    std::vector<Values> rows;
    rows.reserve(std::size(elements));
    for (const auto& element : elements)
        rows.push_back({element});
    return rows;
}

// The row at which a query stands. NULL reads as 0 or as the empty text.
class Row {
public:
    // Fills the variables from the columns, in order.
    template <typename... Columns>
    void read(Columns&... columns) const {
        size_t position = 0;
        (readColumn(position++, columns), ...);
    }

protected:
    ~Row() = default;

private:
    virtual std::int64_t number(size_t position) const = 0;
    virtual std::string text(size_t position) const = 0;

    template <Number Type>
    void readColumn(size_t position, Type& column) const {
        column = static_cast<Type>(number(position));
    }
    void readColumn(size_t position, std::string& column) const { column = text(position); }
};

class Session {
public:
    // Opens the file; a statement waits up to a minute for another process's lock.
    explicit Session(const std::string& path);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    bool isConnected() const;
    void close();

    void execute(const std::string& statement, const Values& values = {});

    // Prepares the statement once and runs it for each list of values; with none it does nothing.
    void executeForEach(const std::string& statement, const std::vector<Values>& rows);

    // `visit` must not use the session: no statement stays open beside another.
    void forEachRow(const std::string& query, const Values& values, const std::function<void(const Row&)>& visit);

    // Fills the variables from the only row. Without a row they stay and the answer is false; a second row throws.
    template <typename... Columns>
    bool selectOne(const std::string& query, const Values& values, Columns&... columns) {
        return visitOnlyRow(query, values, [&](const Row& row) { row.read(columns...); });
    }

    bool hasTable(const std::string& name);

    // The number that a query such as "SELECT COUNT(*) ..." answers.
    int count(const std::string& query, const Values& values = {});

    template <typename Column>
    std::vector<Column> selectColumn(const std::string& query, const Values& values = {}) {
        std::vector<Column> column;
        forEachRow(query, values, [&](const Row& row) { row.read(column.emplace_back()); });
        return column;
    }

    // for (const auto& [id, name] : session.selectRows<int, std::string>(...))
    template <typename... Columns>
    std::vector<std::tuple<Columns...>> selectRows(const std::string& query, const Values& values = {}) {
        std::vector<std::tuple<Columns...>> rows;
        forEachRow(query, values, [&](const Row& row) {
            std::apply([&](auto&... columns) { row.read(columns...); }, rows.emplace_back());
        });
        return rows;
    }

    // Transactions nest: an inner rollback undoes the inner work and leaves the outer transaction usable.
    int transactionDepth() const { return m_transactionDepth; }
    void begin();
    void commit();  // a failure rolls everything back before it throws
    void rollback() noexcept;

    // Runs `work` in the open transaction, or else in one of its own, which an exception or a failure rolls back.
    KivoStatus transact(const std::function<KivoStatus()>& work);

private:
    void run(const std::string& statement, const Values* rows, size_t rowCount,
             const std::function<void(const Row&)>& visit);
    bool visitOnlyRow(const std::string& query, const Values& values, const std::function<void(const Row&)>& visit);
    bool isInTransaction() const;

    std::unique_ptr<Poco::Data::Session> m_connection;
    int m_transactionDepth = 0;
};

}  // namespace CORVANE_KIVO::sql

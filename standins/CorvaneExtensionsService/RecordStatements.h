// What each write record means in SQL.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace helper {

// A member of a record's data, and a value that gives the record a special meaning.
struct Marker {
    const char* member = nullptr;
    std::variant<int, const char*> value;
};

struct RecordStatement {
    int table;
    int type;
    std::string sql;  // each parameter is named after the member that is bound to it
    Marker onlyWith;  // without a member, the statement serves every record of its table and type
};

// The first statement that fits a record is the one to run.
const std::vector<RecordStatement>& recordStatements();

}  // namespace helper

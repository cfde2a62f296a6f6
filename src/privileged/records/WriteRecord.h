#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brindle::serialize {
class JsonValue;
}

namespace CORVANE_KIVO {

// The numbers of these two enumerations are what the privileged helper reads.
enum class QUERY_TYPE : std::int32_t { Insert = 0, Update = 1, Delete = 2 };

enum class RecordTable : std::int32_t {
    ProductInfo = 0,
    UserInfo = 1,
    LumoConfig = 2,
    ExtBasicInfo = 3,
    ExtL10nInfo = 4,
    ExtProductInfo = 5,
    ExtFileInfo = 6,
    FilePath = 7,
    ExtFileMap = 8,
    ExtProductMap = 9,
    ConfigParam = 10,
    CustomTokenInfo = 11,
    ExtDependency = 12,
    ExtDependencyInfo = 13,
    ExtStatus = 14,
    NonTarnFileType = 16,
    ExtHash = 18,
    ExtCfgEntry = 19,
    HelperPlacedPath = 20,
};

// How a row is written, given whether the table has it already.
constexpr QUERY_TYPE insertOrUpdate(bool isStored) {
    return isStored ? QUERY_TYPE::Update : QUERY_TYPE::Insert;
}

// A column value of a row, by the member name that the helper reads it under.
struct RecordMember {
    using Value = std::variant<int, bool, std::string_view>;

    std::string_view name;
    Value value;
};

// One change to a table of the system database, as the text that asks the privileged helper for it.
// ExtensionRecords.h and SystemRecords.h make every record that the helper knows.
class CWriteRecord {
public:
    // One row, whose members go into the text in the order of their names, as those of a map do; of two members with
    // one name, the first counts.
    CWriteRecord(RecordTable table, QUERY_TYPE type, std::initializer_list<RecordMember> row);
    // `data` is a map from member name to column value, or a list of such maps.
    CWriteRecord(RecordTable table, QUERY_TYPE type, const brindle::serialize::JsonValue& data);

    const std::string& getJsonString() const { return m_jsonString; }

private:
    std::string m_jsonString;
};

using WriteRecords = std::vector<CWriteRecord>;

// Takes each record of a writer of many rows as it is made.
using RecordSink = std::function<void(const CWriteRecord&)>;

}  // namespace CORVANE_KIVO

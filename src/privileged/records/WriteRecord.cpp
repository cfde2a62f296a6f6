#include "privileged/records/WriteRecord.h"

#include "brindle/JsonEncode.h"
#include "foundation/Enumerations.h"

namespace CORVANE_KIVO {

using brindle::serialize::JsonValue;

CWriteRecord::CWriteRecord(RecordTable table, QUERY_TYPE type, JsonValue data) {
    JsonValue record = JsonValue::Map{{"database", "Extension"}, {"table", toInt(table)}, {"type", toInt(type)}};
    record["data"] = std::move(data);
    JsonEncode(record, m_jsonString);
}

}  // namespace CORVANE_KIVO

#include "privileged/records/WriteRecord.h"

#include <algorithm>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "brindle/JsonEncode.h"
#include "foundation/Enumerations.h"

namespace CORVANE_KIVO {
namespace {

using brindle::serialize::JsonValue;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void writeText(Writer& writer, std::string_view text) {
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void writeValue(Writer& writer, const RecordMember::Value& value) {
    if (const auto* number = std::get_if<int>(&value))
        writer.Int(*number);
    else if (const auto* flag = std::get_if<bool>(&value))
        writer.Bool(*flag);
    else
        writeText(writer, std::get<std::string_view>(value));
}

// Writes the record around its data, which `writeData` writes; the members are in the order of their names.
template <typename WriteData>
std::string recordText(RecordTable table, QUERY_TYPE type, const WriteData& writeData) {
    rapidjson::StringBuffer text;
    Writer writer(text);
    writer.StartObject();
    writeText(writer, "data");
    writeData(writer);
    writeText(writer, "database");
    writeText(writer, "Extension");
    writeText(writer, "table");
    writer.Int(toInt(table));
    writeText(writer, "type");
    writer.Int(toInt(type));
    writer.EndObject();
    return {text.GetString(), text.GetSize()};
}

}  // namespace

CWriteRecord::CWriteRecord(RecordTable table, QUERY_TYPE type, std::initializer_list<RecordMember> row) {
    std::vector<const RecordMember*> ordered;
    ordered.reserve(row.size());
    for (const auto& member : row)
        ordered.push_back(&member);
    std::ranges::stable_sort(ordered, {}, &RecordMember::name);
    const auto sameName = [](const RecordMember* one, const RecordMember* other) { return one->name == other->name; };
    ordered.erase(std::unique(ordered.begin(), ordered.end(), sameName), ordered.end());

    m_jsonString = recordText(table, type, [&](Writer& writer) {
        writer.StartObject();
        for (const auto* member : ordered) {
            writeText(writer, member->name);
            writeValue(writer, member->value);
        }
        writer.EndObject();
    });
}

CWriteRecord::CWriteRecord(RecordTable table, QUERY_TYPE type, const JsonValue& data) {
    std::string encoded;
    brindle::serialize::JsonEncode(data, encoded);
    m_jsonString = recordText(
        table, type, [&](Writer& writer) { writer.RawValue(encoded.data(), encoded.size(), rapidjson::kObjectType); });
}

}  // namespace CORVANE_KIVO

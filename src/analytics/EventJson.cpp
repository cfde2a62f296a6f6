/*
 * Wraps each map as a JSON object inside one list and encodes that list as text; no objects give
 * an empty list.
 */
#include "analytics/EventJson.h"

#include "brindle/JsonEncode.h"

namespace CORVANE_KIVO {

std::string toJsonList(const std::vector<std::map<std::string, std::string>>& objects) {
    using brindle::serialize::JsonValue;
    JsonValue::List list;
    for (const auto& object : objects)
        list.emplace_back(JsonValue::Map(object.begin(), object.end()));

    std::string json;
    JsonEncode(JsonValue(std::move(list)), json);
    return json;
}

}  // namespace CORVANE_KIVO

#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brindle/JsonDecode.h"

namespace support {

using Event = std::map<std::string, std::string>;

// The fields of an analytics event. Anything but a JSON list of one object of texts fails the test.
inline Event parseEvent(const std::string& json) {
    brindle::serialize::JsonValue list;
    brindle::serialize::JsonParseError error;
    std::istringstream text(json);
    EXPECT_TRUE(JsonDecode(list, text, error)) << error.message << " in " << json;
    EXPECT_EQ(list.GetList().size(), 1U);

    Event event;
    for (const auto& [key, value] : list[0].GetMap())
        event[key] = value.GetString();
    return event;
}

}  // namespace support

// Property lists in their XML form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One value of a property list, with all that is in it.
struct PropertyList {
    enum class Kind { Text, Array, Dictionary, Other };

    // The root value; nothing when the bytes are no property list or are refused by the XML parser's limits.
    static std::optional<PropertyList> parse(std::string_view bytes);
    static std::optional<PropertyList> load(const std::string& path);

    // These two give nothing when this is no dictionary, the key is missing or its value is of another kind.
    std::optional<std::string> textOf(std::string_view name) const;
    const std::vector<PropertyList>* arrayOf(std::string_view name) const;

    Kind kind = Kind::Other;
    std::string key;  // under which a dictionary holds this value
    std::string text;
    std::vector<PropertyList> items;
};

}  // namespace platform

// The web-design application writes a dialect of XML: "<" and "&" stand unescaped in double-quoted attribute values,
// and the attribute "dynamic" may have no value. Only tags are converted; element text, comments, CDATA sections and
// processing instructions stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace CORVANE_KIVO::CUtility {

// Escapes the attribute values and gives a bare "dynamic" the value "true".
[[nodiscard]] std::string convertPelloroXmlToW3C(std::string_view text);

// Unescapes the attribute values, but for their double quotes. "dynamic" keeps its value.
[[nodiscard]] std::string convertW3CToPelloroXml(std::string_view text);

}  // namespace CORVANE_KIVO::CUtility

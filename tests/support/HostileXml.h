// Documents that every reader of XML must refuse, promptly.
#pragma once

#include <map>
#include <string>

#include "platform/Xml.h"

namespace support {

inline std::string repeated(const std::string& text, size_t count) {
    std::string result;
    while (count--)
        result += text;
    return result;
}

// Declares the entities "e0" to "e<levels>", each of which uses the one before it `uses` times.
inline std::string entityLadder(const std::string& seed, int levels, size_t uses) {
    std::string declarations = "<!ENTITY e0 '" + seed + "'>";
    for (int level = 1; level <= levels; ++level)
        declarations +=
            "<!ENTITY e" + std::to_string(level) + " '" + repeated("&e" + std::to_string(level - 1) + ";", uses) + "'>";
    return declarations;
}

// By what is wrong with each. The root element has the given name and attributes; `outsideFile` should exist.
inline std::map<std::string, std::string> hostileXml(const std::string& root, const std::string& outsideFile,
                                                     const std::string& attributes = "") {
    namespace xml = platform::xml;
    const auto holding = [&](const std::string& content, const std::string& declarations = "") {
        return "<!DOCTYPE " + root + " [" + declarations + "]><" + root + " " + attributes + ">" + content + "</" +
               root + ">";
    };
    const auto whole = holding("");
    return {
        {"empty", ""},
        {"cut off", whole.substr(0, whole.size() - 2)},
        {"not UTF-8", holding("\xff\xfe")},
        {"zero byte", holding(std::string(1, '\0'))},
        {"unknown encoding", "<?xml version='1.0' encoding='none'?>" + whole},
        {"huge", holding(std::string(xml::kMaxDocumentSize, ' '))},
        {"huge tag", holding("<a b='" + std::string(xml::kMaxDocumentSize / 2, 'x') + "'/>")},
        {"deep", holding(repeated("<a>", 100'000) + repeated("</a>", 100'000))},
        {"external entity", holding("&x;", "<!ENTITY x SYSTEM 'file://" + outsideFile + "'>")},
        {"entity bomb", holding("&e12;", entityLadder("<a/>", 12, 10))},
        {"entity bomb in an attribute", holding("<a b='&e12;'/>", entityLadder("ha", 12, 10))},
        {"entity chain", holding("&e30000;", entityLadder("ha", 30'000, 1))},
        {"default bomb",
         holding(repeated("<a/>", 100'000), "<!ATTLIST a b CDATA '" + std::string(100'000, 'x') + "'>")},
    };
}

}  // namespace support

#include "foundation/text/PelloroXml.h"

#include <algorithm>

#include "foundation/text/Texts.h"

namespace CORVANE_KIVO::CUtility {
namespace {

constexpr auto npos = std::string_view::npos;
constexpr std::string_view kWhiteSpace = " \t\r\n";

// What begins with "<" and is no tag. A declaration has no closing here, because comments may stand inside it.
struct Section {
    std::string_view opening;
    std::string_view closing;
};
constexpr Section kSections[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ""}};

struct TagRewrite {
    std::string (*markup)(std::string_view);  // for each stretch outside the attribute values
    std::string (*value)(std::string_view);   // for each double-quoted value, with its quotes
};

// Removes the first `count` characters, or all that there are, and returns them.
std::string_view take(std::string_view& text, size_t count) {
    const auto taken = text.substr(0, count);
    text.remove_prefix(taken.size());
    return taken;
}

std::string_view takeSection(std::string_view& text, const Section& section) {
    const auto closing = text.find(section.closing, section.opening.size());
    return take(text, closing == npos ? npos : closing + section.closing.size());
}

// Moves a tag, up to its ">", from `text` to `result`.
void rewriteTag(std::string_view& text, const TagRewrite& rewrite, std::string& result) {
    while (true) {
        result += rewrite.markup(take(text, text.find_first_of("\"'>")));
        if (text.starts_with('"'))
            result += rewrite.value(takeSection(text, {"\"", "\""}));
        else if (text.starts_with('\''))
            result += takeSection(text, {"'", "'"});
        else
            return;
    }
}

std::string rewriteTags(std::string_view text, const TagRewrite& rewrite) {
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        result += take(text, text.find('<'));
        const auto section =
            std::ranges::find_if(kSections, [&](const Section& each) { return text.starts_with(each.opening); });
        if (section != std::end(kSections))
            result += takeSection(text, *section);
        else
            rewriteTag(text, rewrite, result);
    }
    return result;
}

std::string unchanged(std::string_view markup) {
    return std::string(markup);
}

std::string expandBareDynamic(std::string_view markup) {
    std::string result;
    while (!markup.empty()) {
        const auto word = take(markup, markup.find_first_of(kWhiteSpace));
        const auto gap = take(markup, markup.find_first_not_of(kWhiteSpace));
        if (word == "dynamic" && !markup.starts_with('='))
            result += "dynamic=\"true\"";
        else if (word == "dynamic/")
            result += "dynamic=\"true\"/";
        else
            result += word;
        result += gap;
    }
    return result;
}

std::string escape(std::string_view value) {
    std::string text(value);
    stringReplace(text, "&", "&amp;");
    stringReplace(text, "<", "&lt;");
    return text;
}

// The ampersand comes last, so that what the host itself wrote as an entity stays one.
std::string unescape(std::string_view value) {
    std::string text(value);
    stringReplace(text, "&lt;", "<");
    stringReplace(text, "&gt;", ">");
    stringReplace(text, "&apos;", "'");
    stringReplace(text, "&amp;", "&");
    return text;
}

}  // namespace

std::string convertPelloroXmlToW3C(std::string_view text) {
    return rewriteTags(text, {expandBareDynamic, escape});
}

std::string convertW3CToPelloroXml(std::string_view text) {
    return rewriteTags(text, {unchanged, unescape});
}

}  // namespace CORVANE_KIVO::CUtility

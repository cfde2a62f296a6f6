/*
 * Finds secrets in the text of a log line: one function detects what looks like a token, the other
 * masks the content of credential tags. Masking searches a lower-case copy and makes the same cuts
 * in both strings, so a position found in the copy also fits the text.
 */
#include "NestoUtils/logging/Credentials.h"

#include <array>

#include <Poco/String.h>

namespace nesto {
namespace {

constexpr std::string_view kMask = "****";

constexpr auto initializeXMLTagNameList() {
    return std::array{"proxyusername",  "proxy-user",    "proxyuser", "user",     "username",
                      "proxy-password", "proxypassword", "password",  "proxypass"};
}

// `lower` is `text` in lower case, and is kept so.
void hideDataOfXMLTagHelper(std::string& text, std::string& lower, const std::string& name) {
    const auto opening = '<' + name + '>';
    const auto closing = "</" + name + '>';
    for (auto start = lower.find(opening); start != std::string::npos; start = lower.find(opening, start)) {
        start += opening.size();
        const auto end = lower.find(closing, start);
        if (end == std::string::npos)
            return;
        // An empty element gets no mask. The next search starts at the closing tag or at the mask
        // just put in.
        if (end > start) {
            text.replace(start, end - start, kMask);
            lower.replace(start, end - start, kMask);
        }
    }
}

}  // namespace

bool holdsAccessToken(std::string_view message) {
    // The second part must follow a dot: "eyJa.eyJb" counts, "eyJa.b" does not.
    const auto start = message.find("eyJ");
    return start != std::string_view::npos && message.find(".eyJ", start) != std::string_view::npos;
}

std::string hideDataOfXMLTag(std::string_view message) {
    std::string text(message);
    if (text.find("</") == std::string::npos)
        return text;
    auto lower = Poco::toLower(text);
    for (const char* name : initializeXMLTagNameList())
        hideDataOfXMLTagHelper(text, lower, name);
    return text;
}

}  // namespace nesto

#pragma once

#include <map>
#include <optional>
#include <string>

namespace NestoUtils {

// Expands folder tokens, as in "[Library]/Preferences", and remembers each value. One object serves one thread.
class TokenResolver {
public:
    TokenResolver(char startDelimiter, char endDelimiter);

    // Unknown tokens stay in place, and tokens inside a value are expanded too. At most 30 are looked up, which
    // puts an end to one that refers to itself.
    std::string ResolveToken(std::string text);

    // The first answer for a built-in token may still hold tokens; later answers are expanded.
    std::optional<std::string> GetTokenValue(const std::string& name);

    // Remembers the value, expanded, in place of any earlier one.
    void AddTokenValue(const std::string& name, const std::string& value);

    // The value of a built-in token, which may hold other tokens between "[" and "]". Letter case matters.
    static std::optional<std::string> ComputeTokenValue(const std::string& name);

private:
    std::map<std::string, std::string> m_values;
    char m_startDelimiter;
    char m_endDelimiter;
};

}  // namespace NestoUtils

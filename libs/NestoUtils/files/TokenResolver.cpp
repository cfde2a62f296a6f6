#include "NestoUtils/files/TokenResolver.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "NestoUtils/files/Paths.h"
#include "NestoUtils/files/SwitchToLoginUser.h"
#include "platform/Folders.h"

namespace NestoUtils {
namespace {

using platform::MachineFolder;
using platform::standardFolder;
using platform::UserFolder;

constexpr int kMostLookUps = 30;

template <typename Value>
using Token = std::pair<std::string_view, Value>;

constexpr Token<const char*> kDerivedTokens[] = {
    {"CorvaneCommon", "[Common]/Corvane"},
    {"CorvaneProgramFiles", "[ProgramFiles]"},
    {"Utilities", "[ProgramFiles]/Utilities"},
    {"FontsFolder", "[Library]/Fonts"},
    {"Common", "[Library]/Application Support"},
    {"SharedApplicationData", "[Common]"},
    {"LibraryPreferences", "[Library]/Preferences"},
    {"ScriptingAdditions", "[Library]/ScriptingAdditions"},
    {"InternetPlugins", "[Library]/Internet Plug-Ins"},
    {"ColorSyncProfiles", "[Library]/ColorSync"},
};

// Despite their names these lead into the machine's library, where installed files are looked for.
constexpr Token<const char*> kExpandedTokens[] = {
    {"UserInternetPlugins", "[Library]/Internet Plug-Ins"},
    {"UserPreferences", "[Library]/Preferences"},
    {"UserCommon", "[Library]/Application Support"},
};

constexpr Token<MachineFolder> kMachineTokens[] = {
    {"ProgramFiles", MachineFolder::Applications},
    {"SharedDocuments", MachineFolder::Users},
    {"Library", MachineFolder::Library},
};

constexpr Token<UserFolder> kUserTokens[] = {
    {"UserDocuments", UserFolder::Documents},
    {"UserHome", UserFolder::Home},
};

template <typename Value, size_t Count>
const Value* lookUp(const Token<Value> (&tokens)[Count], std::string_view name) {
    const auto* token = std::ranges::find(tokens, name, &Token<Value>::first);
    return token == std::end(tokens) ? nullptr : &token->second;
}

}  // namespace

TokenResolver::TokenResolver(char startDelimiter, char endDelimiter)
    : m_startDelimiter(startDelimiter), m_endDelimiter(endDelimiter) {}

std::string TokenResolver::ResolveToken(std::string text) {
    size_t position = 0;
    for (int lookUps = 0; lookUps < kMostLookUps;) {
        const auto end = text.find(m_endDelimiter, position);
        if (end == std::string::npos)
            break;
        position = end + 1;
        const auto start = text.rfind(m_startDelimiter, end);
        if (start >= end)
            continue;
        ++lookUps;
        if (const auto value = GetTokenValue(text.substr(start + 1, end - start - 1))) {
            text.replace(start, end - start + 1, *value);
            position = 0;
        }
    }
    return text;
}

std::optional<std::string> TokenResolver::GetTokenValue(const std::string& name) {
    if (const auto known = m_values.find(name); known != m_values.end())
        return known->second;
    auto value = ComputeTokenValue(name);
    if (value)
        AddTokenValue(name, *value);
    return value;
}

void TokenResolver::AddTokenValue(const std::string& name, const std::string& value) {
    m_values.insert_or_assign(name, ResolveToken(value));
}

std::optional<std::string> TokenResolver::ComputeTokenValue(const std::string& name) {
    if (const auto* text = lookUp(kDerivedTokens, name))
        return *text;
    if (const auto* text = lookUp(kExpandedTokens, name))
        return FileUtils::ResolveToken(*text);
    if (const auto* folder = lookUp(kMachineTokens, name))
        return standardFolder(*folder);
    if (const auto* folder = lookUp(kUserTokens, name)) {
        const SwitchToLoginUser loginUser;
        return standardFolder(*folder);
    }
    return name == "Temp" ? std::optional(platform::sharedTemporaryFolder()) : std::nullopt;
}

}  // namespace NestoUtils

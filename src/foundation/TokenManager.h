#pragma once

#include <map>
#include <string>
#include <vector>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

inline constexpr char kTokenUserHomeFolder[] = "$userhomefolder";
inline constexpr char kTokenUserDataFolder[] = "$userdatafolder";
inline constexpr char kTokenSharedDataFolder[] = "$shareddatafolder";
inline constexpr char kTokenUserLibraryFolder[] = "$userlibraryfolder";

// The $-tokens that stand for the standard folders of the machine and of the process's user. Their values are real
// paths without a trailing "/".
class CKivoTokenManager {
public:
    // Fills the table, or brings it up to date. It cannot fail.
    void init();

    // The token is matched ignoring case. An unknown one gives kErrTokenNotFound, leaves `value` as it was and is
    // put into the return data; nothing is logged.
    KivoStatus getTokenValue(const std::string& token, std::string& value) const;

    // Every token's value, in the order of the tokens' names.
    std::vector<std::string> values() const;

private:
    std::map<std::string, std::string> m_tokens;
};

}  // namespace CORVANE_KIVO

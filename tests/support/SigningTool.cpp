#include "support/SigningTool.h"

#include "platform/Root.h"
#include "support/Files.h"

namespace support {

// A copy, because the accounts that a test switches to may have no way into the build folder.
void installSigningTool() {
    writeFile(platform::realPath("/usr/bin/codesign"), contentOf(builtFile("standins/codesign")), 0755);
}

std::string signedContent(const std::string& body, Signature signature, const std::vector<std::string>& authorities) {
    constexpr const char* kStates[] = {"trusted", "untrusted", "broken"};
    auto content = body + "\nsignature: " + kStates[static_cast<int>(signature)] + '\n';
    for (const auto& authority : authorities)
        content += "authority: " + authority + '\n';
    return content;
}

}  // namespace support

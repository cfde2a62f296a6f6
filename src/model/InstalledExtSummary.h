#pragma once

#include <string>

#include "foundation/Enumerations.h"

namespace CORVANE_KIVO {

// What the list of installed extensions tells of one of them.
struct InstalledExtSummary {
    bool operator==(const InstalledExtSummary&) const = default;

    int extId = -1;
    std::string name;
    std::string descriptorId;  // the name, where the descriptor gives no id
    ExtensionState state = ExtensionState::Enabled;
    std::string version;
    std::string typeText;  // the kind as it is stored
    std::string installSource;
    bool isPreInstalled = false;
    KivoExtensionSpecialType specialType = KivoExtensionSpecialType::Ordinary;
};

}  // namespace CORVANE_KIVO

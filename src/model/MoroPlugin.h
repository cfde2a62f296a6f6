#pragma once

#include <string>

#include "foundation/Enumerations.h"

namespace CORVANE_KIVO {

// One installed plug-in in a listing. Each listing says which fields it fills.
struct CMoroPlugin {
    ExtIdDbInfo m_extIdDbInfo = kEmptyHandle;
    std::string m_pluginId;
    std::string m_name;
    std::string m_path;
    std::string m_version;
    ExtensionType m_extType = ExtensionType::Unknown;
    ExtensionState m_state = ExtensionState::Unknown;
    std::string m_hostMinVersion;
    std::string m_hostMaxVersion;
    bool m_isSystemPlugin = false;
    bool m_enabled = false;  // the flag of the user's status row
    std::string m_installSource;
    KivoExtensionDestType m_destType = KivoExtensionDestType::Undecided;
    KivoExtensionSpecialType m_specialType = KivoExtensionSpecialType::Ordinary;
};

}  // namespace CORVANE_KIVO

#pragma once

#include <map>
#include <string>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

// What the host and the remote configuration have chosen.
struct Preferences {
    // Empty for a key that the host has not set.
    std::string getPrefValue(FeatureFlags key) const;

    // Reads the properties of the local remote configuration. Those that were read before stay.
    void updateConfigProperties();

    std::map<FeatureFlags, std::string> m_featureFlags;
    std::map<std::string, std::string> m_configProperties;
    bool m_isFromDir = false;      // the host installs from a folder that is unpacked already
    bool m_isPPListEmpty = false;  // the host knows of no product for the extension that it installs
};

// The key in m_configProperties of how often the migration of an account may fail.
inline constexpr char kT2EMaxRetryProperty[] = "T2EMaxRetry_V2";

}  // namespace CORVANE_KIVO

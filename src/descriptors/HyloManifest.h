#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "brindle/JsonValue.h"
#include "foundation/Enumerations.h"
#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO {

// What the "manifest.json" of a Hylo plug-in says.
struct HyloManifest {
    std::string id;
    std::string name;
    std::string version;
    std::uint32_t manifestVersion = 0;
    std::string hostApp;
    std::string hostMinVersion;
    std::string hostMaxVersion;
    std::map<std::string, bool> requiredPermissions;  // those that are flags
    std::string addonName;
};

// Throws brindle::serialize::MismatchedType for a key of the wrong type, and for a required one that is missing.
HyloManifest parseHyloManifest(brindle::serialize::JsonValue& root);

// The status and message of the first rule that the manifest breaks. The folder serves only to find the add-on.
MoroStatus validateHyloManifest(const HyloManifest& manifest, ExtensionPackageType packageType,
                                const std::string& pluginFolder);

}  // namespace CORVANE_KIVO

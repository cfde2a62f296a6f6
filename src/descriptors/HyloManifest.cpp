#include "descriptors/HyloManifest.h"

#include "files/FileOperation.h"
#include "files/HyloUtils.h"
#include "foundation/text/Paths.h"
#include "foundation/text/Versions.h"
#include "platform/FileSystem.h"

namespace CORVANE_KIVO {
namespace {

using brindle::serialize::JsonValue;

constexpr char kOrvoHost[] = "ORVO";
constexpr char kAddonPermission[] = "enableAddon";
constexpr std::uint32_t kOldestHloxManifest = 4;
constexpr std::uint32_t kOldestHybridManifest = 6;

// Null for an absent member. Throws when `object` is none.
const JsonValue* memberOf(const JsonValue& object, const char* key) {
    const auto found = Find(object, key);
    return found == object.GetMap().end() ? nullptr : &found->second;
}

std::string optionalString(const JsonValue& object, const char* key) {
    const auto* member = memberOf(object, key);
    return member ? member->GetString() : "";
}

std::string nameIn(JsonValue& name) {
    if (name.GetType() == JsonValue::Type::Map)
        return name["default"].GetString();
    return name.GetType() == JsonValue::Type::String ? name.GetString() : "";
}

std::map<std::string, bool> flagsIn(const JsonValue& object) {
    std::map<std::string, bool> flags;
    for (const auto& [key, value] : object.GetMap()) {
        if (value.GetType() == JsonValue::Type::Boolean)
            flags[key] = value.GetBool();
    }
    return flags;
}

MoroStatus invalid(const char* message) {
    return {kErrInvalidManifest, 0, message};
}

// The id becomes part of a folder's name.
bool hasValidBasicInfo(const HyloManifest& manifest, ExtensionPackageType packageType) {
    return CUtility::isPlainName(manifest.id) && CUtility::isValidHyloExtensionName(manifest.name) &&
           CUtility::isValidHyloExtensionVersion(manifest.version, packageType) && !manifest.hostApp.empty() &&
           !manifest.hostMinVersion.empty() && CUtility::isValidHostVersion(manifest.hostMinVersion) &&
           (manifest.hostMaxVersion.empty() || CUtility::isValidHostVersion(manifest.hostMaxVersion));
}

bool suitsPackage(const HyloManifest& manifest, ExtensionPackageType packageType) {
    if (packageType == ExtensionPackageType::Orvx)
        return manifest.hostApp == kOrvoHost;
    return packageType != ExtensionPackageType::Hlox || manifest.manifestVersion >= kOldestHloxManifest;
}

MoroStatus validateAddon(const HyloManifest& manifest, const std::string& pluginFolder) {
    const auto& permissions = manifest.requiredPermissions;
    const bool namesPermission = permissions.contains(kAddonPermission);
    if (manifest.addonName.empty())
        return namesPermission ? invalid("Addon file name is missing") : MoroStatus{};
    if (!manifest.addonName.ends_with(".hyloaddon") || !CUtility::isPlainName(manifest.addonName))
        return invalid("Addon file name is invalid");
    if (manifest.manifestVersion < kOldestHybridManifest)
        return invalid("Manifest version should be 6 & above for hybrid HYLO");
    if (permissions.empty())
        return invalid("required Permission field is empty ");
    if (!namesPermission || !permissions.at(kAddonPermission))
        return invalid("Required permissions 'enableAddon' is missing in the requiredPermissions property");
    // One processor's folder of the package may be a link to another's.
    const auto addon = platform::targetOf(utils::CHyloUtils::getAddonFilePath(pluginFolder, manifest.addonName));
    if (CFileOperation::exist(addon) < 0) {
        return {kErrIncompatiblePlatform, 0,
                "Machine Platform is not compatible with this plugin as expected addon file was not found for this "
                "platform"};
    }
    return {};
}

}  // namespace

HyloManifest parseHyloManifest(JsonValue& root) {
    HyloManifest manifest;
    manifest.name = nameIn(root["name"]);
    manifest.id = root["id"].GetString();
    manifest.version = root["version"].GetString();
    if (auto& host = root["host"]; !host.GetMap().empty()) {
        manifest.hostApp = host["app"].GetString();
        manifest.hostMinVersion = host["minVersion"].GetString();
        manifest.hostMaxVersion = optionalString(host, "maxVersion");
    }
    if (const auto* version = memberOf(root, "manifestVersion"))
        manifest.manifestVersion = version->GetUInt32();
    if (const auto* permissions = memberOf(root, "requiredPermissions"))
        manifest.requiredPermissions = flagsIn(*permissions);
    if (const auto* addon = memberOf(root, "addon"))
        manifest.addonName = optionalString(*addon, "name");
    return manifest;
}

MoroStatus validateHyloManifest(const HyloManifest& manifest, ExtensionPackageType packageType,
                                const std::string& pluginFolder) {
    if (!hasValidBasicInfo(manifest, packageType))
        return invalid("Basic info is invalid");
    if (!suitsPackage(manifest, packageType))
        return invalid("Invalid Manifest version number");
    return validateAddon(manifest, pluginFolder);
}

}  // namespace CORVANE_KIVO

#include <sstream>

#include "brindle/JsonDecode.h"
#include "descriptors/HyloManifest.h"
#include "descriptors/ManifestConverter.h"
#include "files/FileUtils.h"
#include "files/HyloUtils.h"
#include "foundation/Log.h"
#include "foundation/PlatformUtils.h"
#include "foundation/text/Versions.h"

namespace CORVANE_KIVO::CManifestConverter {
namespace {

// Decoded values take many times the room of their text.
constexpr size_t kMaxManifestSize = 32 << 20;

bool decode(const std::string& content, brindle::serialize::JsonValue& root) {
    if (content.size() > kMaxManifestSize)
        return false;
    std::istringstream stream(content);
    brindle::serialize::JsonParseError error;
    return JsonDecode(root, stream, error);
}

CExtPavoInfo descriptorOf(const HyloManifest& manifest) {
    CExtPavoInfo info;
    info.m_id = manifest.id;
    info.m_name = manifest.name;
    info.m_version = CUtility::formatVersion(manifest.version);
    info.addProduct({manifest.hostApp, manifest.hostMinVersion, manifest.hostMaxVersion});
    info.m_addonName = manifest.addonName;
    if (!manifest.addonName.empty())
        info.m_specialType = KivoExtensionSpecialType::Hybrid;
    return info;
}

}  // namespace

Result<CExtPavoInfo> generatePavoForHyloExtension(const std::string& folder, ExtensionPackageType packageType) {
    const auto [status, pluginFolder] = utils::CHyloUtils::findHyloPluginFolder(folder);
    if (status < 0)
        return {logAndReturn(status, "HYLO plugin Folder not found")};

    const auto path = utils::CHyloUtils::getPluginManifestPath(pluginFolder);
    logDebug("HYLO manifest file path found");
    const auto content = utils::CFileUtils::fileNameToContent(path);
    if (content.empty())
        return {logAndReturn(kErrPathNotFound, "failed to read manifest file")};
    return generatePavoFromHyloManifestContent(content, packageType, pluginFolder);
}

Result<CExtPavoInfo> generatePavoFromHyloManifestContent(const std::string& content, ExtensionPackageType packageType,
                                                         const std::string& pluginFolder) {
    brindle::serialize::JsonValue root;
    if (!decode(content, root))
        return {logAndReturn(kErrInvalidManifest, "Unable to parse json")};

    try {
        const auto manifest = parseHyloManifest(root);
        if (const auto verdict = validateHyloManifest(manifest, packageType, pluginFolder); verdict.failed())
            return {logAndReturn(verdict.status, "%s", verdict.message.c_str())};
        return {kSuccess, descriptorOf(manifest)};
    } catch (...) {
        return {logAndReturn(kErrInvalidManifest, "hylo manifest file is invalid or fields missing, Last error: %s",
                             utils::CPlatformUtils::GetLastSystemApiErrorString().c_str())};
    }
}

}  // namespace CORVANE_KIVO::CManifestConverter

#include "extensions/Hylo/HyloHybridExtension.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "analytics/KivoAnalytics.h"
#include "files/FileOperation.h"
#include "files/FilePlacement.h"
#include "files/FileUtils.h"
#include "files/HyloUtils.h"
#include "foundation/Locations.h"
#include "foundation/Log.h"
#include "foundation/PlatformUtils.h"
#include "integrity/HashCalculator.h"
#include "integrity/HashManager.h"
#include "integrity/SignatureValidator.h"
#include "platform/FileSystem.h"

namespace CORVANE_KIVO {
namespace {

namespace CFileUtils = utils::CFileUtils;
namespace CHyloUtils = utils::CHyloUtils;

constexpr char kSourceMarketplace[] = "PluginMarketPlace";
constexpr char kTokenHybridSupport[] = "HyloHybridSupport";
constexpr std::string_view kPlatformFolders[] = {"mac", "win"};
constexpr std::string_view kNativeSuffixes[] = {".dll", ".dylib", ".hyloaddon"};

std::string processorFolderIn(const std::string& platformFolder) {
    return platformFolder + '/' + utils::CPlatformUtils::getProcessorName();
}

bool shouldValidateSign(const std::string& file) {
    const auto name = CFileUtils::getFileName(file);
    if (std::ranges::none_of(kNativeSuffixes, [&](std::string_view suffix) { return name.ends_with(suffix); }))
        return false;
    logInfo("shouldValidateSign: signing will be validated on %s!", name.c_str());
    return true;
}

// Any authority that the system trusts will do.
KivoStatus verifySignature(const std::string& file) {
    const auto [result, authorities] = utils::SignatureValidator::verifySignatureAndGetCANames(file);
    if (result.failed()) {
        logError("CHyloHybridExtension::validateSignature: verifySignature() for file %s failed error is %d!",
                 file.c_str(), result.status);
        return kErrInvalidSignature;
    }
    if (authorities.empty()) {
        logError("CHyloHybridExtension::validateSignature: verifySignature() for file %s failed, not signed by a CA",
                 file.c_str());
        return kErrNoSigningAuthority;
    }
    return kSuccess;
}

using Copies = std::vector<std::pair<std::string, std::string>>;

// What of the plug-in is installed, each with its destination: all but the platforms' folders, and of this
// platform's folder only this processor's.
Copies copiesOf(const std::string& source, const std::string& installFolder) {
    Copies copies;
    const auto folder = installFolder + '/';
    for (const auto& entry : CFileUtils::getDirectoryFiles(source)) {
        const auto name = CFileUtils::getFileName(entry);
        const auto destination = folder + name;
        if (std::ranges::count(kPlatformFolders, name) == 0 ||
            CFileOperation::isDirectory(platform::targetOf(entry)) < 0)
            copies.emplace_back(entry, destination);
        else if (name == CHyloUtils::getPlatformForHybridPlugin())
            // One processor's folder may be a link to another's, which is not installed.
            copies.emplace_back(platform::targetOf(processorFolderIn(entry)), processorFolderIn(destination));
    }
    return copies;
}

MoroStatus placeAddons(CFilePlacement& placement, const std::string& addons, const std::string& target) {
    const auto failed = [](KivoStatus status, const std::string& what, const std::string& path) {
        return MoroStatus{status, 0,
                          "::copyPlatformFiles " + what + " directory at path: " + path + " with status code " +
                              std::to_string(status)};
    };
    const auto platformFolder = std::filesystem::path(target).parent_path();
    if (const auto status = placement.makeDirectory(platformFolder); status < 0)
        return failed(status, "failed to create", platformFolder);
    if (const auto status = placement.place(addons, target); status < 0)
        return failed(status, "Failed to create processor", target);
    return {};
}

MoroStatus placeEntry(CFilePlacement& placement, const std::string& entry, const std::string& destination) {
    const auto status = placement.place(entry, destination);
    if (status < 0) {
        logError("CHyloHybridExtension::copyPluginFiles: copyFile() failed to copy \"%s\" to \"%s\", status = %d!",
                 entry.c_str(), destination.c_str(), status);
    }
    return {status};
}

std::pair<MoroStatus, std::string> noHash(KivoStatus status, const std::string& message) {
    return {{logAndReturn(status, "%s", message.c_str()), 0, message}, {}};
}

}  // namespace

MoroStatus CHyloHybridExtension::showForcefulPrompt(KivoStatus (*prompt)()) {
    const auto status = prompt ? prompt() : kErrMissingArgument;
    if (status < 0) {
        logError("CHyloHybridExtension::showForcefulPrompt: showForcefulPrompt failed, status is %d", status);
        return {status, kErrForcefulPromptFailed};
    }
    logTrace("CHyloHybridExtension::showForcefulPrompt: user has provided credentials");
    return {status};
}

MoroStatus CHyloHybridExtension::validateSignature(const std::string& pluginFolder) const {
    const auto addonFolder = processorFolderIn(pluginFolder + '/' + CHyloUtils::getPlatformForHybridPlugin());
    auto files = CFileUtils::getDirectoryFiles(addonFolder);

    // The listing passes over hidden files, but the host loads the add-on whatever its name.
    if (const auto addon = CHyloUtils::getAddonFilePath(pluginFolder, m_pavoInfo.m_addonName);
        !m_pavoInfo.m_addonName.empty() && std::ranges::find(files, addon) == files.end())
        files.push_back(addon);
    if (files.empty()) {
        logWarning("CHyloHybridExtension::validateSignature: no files to validate signature inside %s!",
                   addonFolder.c_str());
        return {};
    }

    for (const auto& file : files) {
        if (const auto status = shouldValidateSign(file) ? verifySignature(file) : kSuccess; status < 0)
            return {status};
    }
    logInfo("CHyloHybridExtension::validateSignature: signature successfully validated");
    return {};
}

MoroStatus CHyloHybridExtension::validateHostPluginCompatibility() const {
    for (const auto& product : m_supportedProducts) {
        std::string support;
        product->getTokenValue(kTokenHybridSupport, support);
        if (support.empty() || support == "false") {
            return {kErrHybridNotSupported, 0,
                    "CHyloHybridExtension::validateHostPluginCompatibility failed, host app doesnt support hybrid HYLO "
                    "plugin "};
        }
    }
    return {};
}

MoroStatus CHyloHybridExtension::copyPluginFiles(const std::string& source, const std::string& installFolder) {
    const auto copies = copiesOf(source, installFolder);
    if (const auto status = checkRoomFor(copies); status < 0)
        return {status};
    if (const auto status = m_placement.makeDirectory(installFolder); status < 0) {
        return {status, 0,
                "CHyloHybridExtension::copyPluginFiles: makeDirectory() failed to create hylo folder " + installFolder +
                    " status = " + std::to_string(status)};
    }
    const auto addonFolder = processorFolderIn(installFolder + '/' + CHyloUtils::getPlatformForHybridPlugin());
    for (const auto& [from, to] : copies) {
        if (auto result = to == addonFolder ? placeAddons(m_placement, from, to) : placeEntry(m_placement, from, to);
            result.failed())
            return result;
    }
    return {};
}

Result<std::string> CHyloHybridExtension::getPluginInstallPath(const std::string& folderName) const {
    const auto [status, folder] = CFileUtils::getSystemCorvaneFolderPath();
    if (status < 0)
        return {status};
    return {kSuccess, folder + "/HYLO/Plugins/" + CFileUtils::getUserName() + "/External/" + folderName};
}

std::pair<MoroStatus, std::string> CHyloHybridExtension::computeHash(const DestFiles& files) {
    auto hashed = hashInstalledFolder(files);
    reportHashStep("hashCalculation", hashed.first);
    return hashed;
}

std::pair<MoroStatus, std::string> CHyloHybridExtension::hashInstalledFolder(const DestFiles& files) const {
    if (files.size() != 1 || !files.front().m_isFolder)
        return noHash(kErrInvalidInstalledFile, "CHyloHybridExtension::computeHash: installed file is not valid!");
    const auto [status, folder] = getPluginInstallPathWrapper(files.front().m_destination);
    if (status < 0) {
        return noHash(status, "CHyloHybridExtension::computeHash: getPluginInstallPath() failed, status = " +
                                  std::to_string(status));
    }

    const auto response = utils::CHashCalculator::computeShaHashAllFiles(folder).first;
    if (response.status.failed()) {
        logError("CHyloHybridExtension::computeHash: computeShaHashAllFiles() failed, status = %d!",
                 response.status.status);
        return {response.status, {}};
    }
    logTrace("CHyloHybridExtension::computeHash: computeShaHashAllFiles() succeeded, hash is %s!",
             response.hash.c_str());
    return {response.status, response.hash};
}

MoroStatus CHyloHybridExtension::saveHash(const std::string& hash, HashManagerDelegate* hashManager) {
    if (m_installSource != kSourceMarketplace) {
        logInfo("CHyloHybridExtension::saveHash: install source %s is not PMP, return!", m_installSource.c_str());
        return {};
    }
    const auto store = serviceOf(hashManager, ServiceEnum::Database);
    auto result =
        store ? store->savePluginHash(m_pavoInfo.m_id, m_pavoInfo.m_version, hash) : MoroStatus{kErrMissingArgument};
    reportHashStep("hashSave", result);
    return result;
}

HashResponse CHyloHybridExtension::getOriginalHash(HashManagerDelegate* hashManager) {
    auto response = pluginHashFrom(hashManager, ServiceEnum::Database, m_pavoInfo.m_id, m_pavoInfo.m_version);
    if (response.status.failed()) {
        logError("CHyloHybridExtension::getOriginalHash: getPluginHash() failed for extension %s, status is %d!",
                 name(), response.status.status);
    }
    return response;
}

KivoStatus CHyloHybridExtension::removeHash(HashManagerDelegate* hashManager) {
    if (m_isFolderKept)
        return kSuccess;
    const auto store = serviceOf(hashManager, ServiceEnum::Database);
    const auto status =
        store ? store->removePluginHash(m_pavoInfo.m_id, m_pavoInfo.m_version).status : kErrMissingArgument;
    if (status < 0)
        logError("CHyloHybridExtension::removeHash: removePluginHash failed, error is %d", status);
    return status;
}

void CHyloHybridExtension::reportHashStep(const char* workflow, const MoroStatus& result) const {
    const HashedContent content{m_pavoInfo.m_id, m_pavoInfo.m_name, m_pavoInfo.m_version,
                                CUtility::getExtensionTypeString(m_extType),
                                CUtility::getSpecialTypeString(m_pavoInfo.m_specialType)};
    getAnalyticsInstance()->sendHashValidationDebugData(workflow, content, 0, "debug", "originalHashCalculate", result,
                                                        "");
}

}  // namespace CORVANE_KIVO

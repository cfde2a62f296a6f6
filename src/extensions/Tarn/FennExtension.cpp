#include "extensions/Tarn/FennExtension.h"

#include <set>
#include <utility>
#include <vector>

#include "database/KivoDBWrapper.h"
#include "files/FilePlacement.h"
#include "files/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/text/Paths.h"
#include "integrity/HashManager.h"
#include "integrity/HashValidator.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {
namespace {

KivoStatus copyPanel(CFilePlacement& placement, const std::string& unzippedFolder, const std::string& suiteFolder,
                     const std::string& destination) {
    if (const auto status = placement.makeDirectory(suiteFolder); status < 0) {
        logTrace("CFennExtension::copyTargetFilesForInstall: makeDirectory() failed fenn folder \"%s\", status = %d!",
                 suiteFolder.c_str(), status);
        return status;
    }
    const auto status = placement.place(unzippedFolder, destination);
    if (status < 0) {
        logTrace("CFennExtension::copyTargetFilesForInstall: copyFile() failed to copy \"%s\" to \"%s\", status = %d!",
                 unzippedFolder.c_str(), destination.c_str(), status);
    }
    return status;
}

KivoStatus checkRoomFor(const std::string& unzippedFolder, const std::vector<CFennExtension::PanelPlace>& places) {
    std::vector<std::pair<std::string, std::string>> panels;
    panels.reserve(places.size());
    for (const auto& [suiteFolder, destination] : places)
        panels.emplace_back(unzippedFolder, destination);
    return CORVANE_KIVO::checkRoomFor(panels);
}

}  // namespace

// Several suites share one folder.
Result<std::vector<CFennExtension::PanelPlace>> CFennExtension::panelPlaces() const {
    std::set<KivoSuiteId> suites;
    for (const auto& product : m_supportedProducts)
        suites.insert(product->getSuite());
    std::set<std::string> served;
    std::vector<PanelPlace> places;
    for (const auto suite : suites) {
        auto suiteFolder = getPublicFennExtensionFolder(suite);
        if (suiteFolder.empty())
            return {logAndReturn(kErrInvalidPath, "CFennExtension::panelPlaces: no fenn folder for suite %d!", suite)};
        if (served.insert(suiteFolder).second)
            places.push_back({suiteFolder, suiteFolder + '/' + m_pavoInfo.m_name});
    }
    return {kSuccess, std::move(places)};
}

// Before anything of the earlier version is taken out, which a kill could otherwise leave out.
KivoStatus CFennExtension::checkBeforeUpdate(const std::string& unzippedFolder) {
    if (!m_isEnabled || m_isPreInstalled)
        return kSuccess;
    const auto [placed, copies] = panelPlaces();
    return placed < 0 ? placed : checkRoomFor(unzippedFolder, copies);
}

CFennExtension::CFennExtension(CExtPavoInfo descriptor)
    : CTarnExtensionBase(std::move(descriptor), ExtensionType::Fenn) {
    m_pavoInfo.m_specialType = KivoExtensionSpecialType::Fenn;
    m_destType = KivoExtensionDestType::Machine;
}

HashResponse CFennExtension::getOriginalHash(HashManagerDelegate* hashManager) {
    return pluginHashFrom(hashManager, ServiceEnum::Network, m_pavoInfo.m_id, m_pavoInfo.m_version);
}

std::pair<MoroStatus, int> CFennExtension::validateAllFilesHash(const std::string& expectedHash,
                                                                const std::string& installedPath) {
    return utils::CHashValidator::validateAllFilesHash(expectedHash, installedPath);
}

MoroStatus CFennExtension::validateExtension(const InstallRequest& request, UpdateInfo& info, bool& isEnabled) {
    if (!CUtility::isPlainName(m_pavoInfo.m_name)) {
        return {logAndReturn(kErrInvalidDestination,
                             "CFennExtension::validateExtension: name \"%s\" is not a valid folder name!", name())};
    }
    return CTarnExtensionBase::validateExtension(request, info, isEnabled);
}

KivoStatus CFennExtension::copyTargetFilesForInstall(const std::string& unzippedFolder, const Progress&,
                                                     CopyFlags flags, DestFiles& files) {
    const bool onlyRecords = flags.staysDisabled || flags.isPreInstalled || flags.isMigration;
    if (onlyRecords && !m_supportedProducts.empty())
        logTrace("CFennExtension::copyTargetFilesForInstall: no need to copy file for extension %s...", name());

    const auto [placed, copies] = panelPlaces();
    if (placed < 0)
        return placed;
    for (const auto& [suiteFolder, destination] : copies) {
        files.push_back({.m_source = m_pavoInfo.m_name + ".tarn",
                         .m_unpackedPath = "",
                         .m_destination = destination,
                         .m_fileType = KivoContentFileType::Fxrs,
                         .m_isFolder = true,
                         .m_isShared = true});
    }
    if (onlyRecords)
        return kSuccess;
    // An update has checked the room already.
    if (const auto status = flags.isUpdate ? kSuccess : checkRoomFor(unzippedFolder, copies); status < 0)
        return status;
    for (const auto& [suiteFolder, destination] : copies) {
        if (const auto status = copyPanel(m_placement, unzippedFolder, suiteFolder, destination); status < 0)
            return status;
    }
    return kSuccess;
}

KivoStatus CFennExtension::copyTargetFilesForEnable(const std::string& unzippedFolder, const Progress&) {
    DestFiles files;
    if (const auto status = database().getInstalledFiles(m_extId, files); status < 0)
        return status;
    if (files.empty())
        return kErrNoInstalledFiles;
    return inPlacement([&] {
        for (const auto& file : files) {
            const auto [found, parent] = utils::CFileUtils::getParentDirectoryPath(file.m_destination);
            if (const auto status =
                    found < 0 ? found : copyPanel(m_placement, unzippedFolder, parent, file.m_destination);
                status < 0)
                return status;
        }
        return kSuccess;
    });
}

}  // namespace CORVANE_KIVO

#include "extensions/Tarn/FennExtension.h"

#include <set>

#include "database/KivoDBWrapper.h"
#include "files/FileOperation.h"
#include "foundation/Log.h"
#include "foundation/text/Paths.h"
#include "integrity/HashManager.h"
#include "integrity/HashValidator.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {
namespace {

KivoStatus copyPanel(const std::string& unzippedFolder, const std::string& suiteFolder,
                     const std::string& destination) {
    if (const auto status = CFileOperation::makeDirectory(suiteFolder); status < 0) {
        logTrace("CFennExtension::copyTargetFilesForInstall: makeDirectory() failed fenn folder \"%s\", status = %d!",
                 suiteFolder.c_str(), status);
        return status;
    }
    const auto status = CFileOperation::copyFile(unzippedFolder, destination, true);
    if (status < 0) {
        logTrace("CFennExtension::copyTargetFilesForInstall: copyFile() failed to copy \"%s\" to \"%s\", status = %d!",
                 unzippedFolder.c_str(), destination.c_str(), status);
    }
    return status;
}

}  // namespace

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
    std::set<std::string> served;
    std::set<KivoSuiteId> suites;
    for (const auto& product : m_supportedProducts)
        suites.insert(product->getSuite());
    const bool onlyRecords = flags.staysDisabled || flags.isPreInstalled || flags.isMigration;
    if (onlyRecords && !suites.empty())
        logTrace("CFennExtension::copyTargetFilesForInstall: no need to copy file for extension %s...", name());

    for (const auto suite : suites) {
        const auto suiteFolder = getPublicFennExtensionFolder(suite);
        if (suiteFolder.empty())
            return logAndReturn(kErrInvalidPath,
                                "CFennExtension::copyTargetFilesForInstall: no fenn folder for suite %d!", suite);
        // Several suites share one folder.
        if (!served.insert(suiteFolder).second)
            continue;
        const auto destination = suiteFolder + '/' + m_pavoInfo.m_name;
        files.push_back({.m_source = m_pavoInfo.m_name + ".tarn",
                         .m_unpackedPath = "",
                         .m_destination = destination,
                         .m_fileType = KivoContentFileType::Fxrs,
                         .m_isFolder = true,
                         .m_isShared = true});
        if (const auto status = onlyRecords ? kSuccess : copyPanel(unzippedFolder, suiteFolder, destination);
            status < 0)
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
    for (const auto& file : files) {
        if (const auto status = createParentFolder(file.m_destination); status < 0)
            return status;
        if (const auto status = CFileOperation::copyFile(unzippedFolder, file.m_destination, true); status < 0)
            return status;
    }
    return kSuccess;
}

}  // namespace CORVANE_KIVO

// A package's texts in the user's language, and the questions that the host is asked with them.
#include "database/KivoDBWrapper.h"
#include "descriptors/ResourceFileParser.h"
#include "extensions/Tarn/TarnExtensionBase.h"
#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "files/PackageFiles.h"
#include "foundation/Exceptions.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/text/Paths.h"
#include "platform/FileSystem.h"

namespace CORVANE_KIVO {
namespace {

// The host opens a description source, now or from the stored record, so it must not lead out of the package.
void dropIfOutside(std::string& descriptionSource) {
    if (!CUtility::hasDotDotComponent(descriptionSource))
        return;
    logWarning("CTarnExtensionBase::localiseExtensionData: description source \"%s\" is outside the package.",
               descriptionSource.c_str());
    descriptionSource.clear();
}

const std::string& preferred(const std::string& text, const std::string& fallback) {
    return text.empty() ? fallback : text;
}

}  // namespace

KivoStatus CTarnExtensionBase::localiseExtensionData(LocalisedTexts& texts, const std::string& unzippedFolder) {
    logTrace("CTarnExtensionBase::validateUpdate: parse multilingual resources %s...", unzippedFolder.c_str());
    if (m_pavoInfo.m_multilingual && !m_isPreInstalled) {
        const auto status = catchAndLog("CTarnExtensionBase::parseResources", kErrListFolderFailed,
                                        [&] { return parseResources(unzippedFolder); });
        if (status < 0) {
            return logAndReturn(status,
                                "CTarnExtensionBase::install: parseResources() failed for folder %s, status = %d!",
                                unzippedFolder.c_str(), status);
        }
    }
    dropIfOutside(m_pavoInfo.m_descSource);
    for (auto& [locale, resource] : m_l10nInfo)
        dropIfOutside(resource.DescSourceResStr);

    // A locale without texts gets an empty record, which is stored with the others.
    const auto& localised = m_l10nInfo[context().m_locale];
    const auto& source = preferred(localised.DescSourceResStr, m_pavoInfo.m_descSource);
    texts.descriptionText = preferred(localised.DescResStr, m_pavoInfo.m_descText);
    texts.descriptionHref = preferred(localised.DescHrefResStr, m_pavoInfo.m_descHref);
    texts.descriptionSource = source.empty() ? "" : platform::resolveIgnoringCase(unzippedFolder, source);
    texts.displayName = preferred(localised.NameResStr, m_pavoInfo.m_name);
    texts.licenseText = preferred(localised.EULAResStr, m_pavoInfo.m_eulaText);
    texts.licenseHref = m_pavoInfo.m_eulaHref;
    return kSuccess;
}

KivoStatus CTarnExtensionBase::parseResources(const std::string& unzippedFolder) {
    const auto descriptorName = utils::CFileUtils::getFileName(CUtility::findPavoFile(unzippedFolder));
    const auto folder = platform::resolveIgnoringCase(unzippedFolder, descriptorName + "_Resources");
    if (CFileOperation::exist(folder) < 0) {
        addReturnData(kReturnDisplayName, m_pavoInfo.m_name);
        return kErrResourceFolderMissing;
    }
    return CResourceFileParser::parseResourceFiles(folder, CResourceFileParser::resourceIdsOf(m_pavoInfo), m_l10nInfo);
}

KivoStatus CTarnExtensionBase::eulaLicenseValidation(const LocalisedTexts& texts,
                                                     const KivoInstallExtensionCallback* callback) {
    if (m_isPreInstalled || !callback || !callback->confirmAgreement)
        return kSuccess;
    logTrace("CTarnExtensionBase::validateUpdate: confirm license...");
    if (callback->confirmAgreement(callback->context, texts.licenseText.c_str(), texts.licenseHref.c_str(),
                                   texts.displayName.c_str(), texts.descriptionHref.c_str(),
                                   texts.descriptionSource.c_str(), texts.descriptionText.c_str()))
        return kSuccess;
    return logAndReturn(kErrAgreementDeclined, "CTarnExtensionBase::install: the user rejected the license!");
}

KivoStatus CTarnExtensionBase::processConflictExtension(const KivoInstallExtensionCallback* callback) {
    logTrace("CTarnExtensionBase::processConflictExtension: process conflict confirm...");
    if (!callback || !callback->confirmOverwrite)
        return kSuccess;

    std::string displayName;
    if (database().getDisplayNameOfExtension(m_extId, context().m_locale, displayName) < 0 || displayName.empty())
        displayName = m_pavoInfo.m_name;
    addProductNamesToReturnData(supportedProductIds());
    if (callback->confirmOverwrite(callback->context, displayName.c_str()))
        return kSuccess;
    return logAndReturn(
        kErrOverwriteDeclined,
        "CTarnExtensionBase::processConflictExtension: the user rejected overwriting conflicted files!");
}

}  // namespace CORVANE_KIVO

#include "extensions/ExtensionFactory.h"

#include <filesystem>

#include "analytics/KivoAnalytics.h"
#include "database/KivoDBWrapper.h"
#include "descriptors/ManifestConverter.h"
#include "descriptors/PavoParser.h"
#include "extensions/Hylo/HyloHybridExtension.h"
#include "extensions/Tarn/CfgChangeExtension.h"
#include "extensions/Tarn/FennExtension.h"
#include "extensions/Tarn/FolviaAllUserExtension.h"
#include "extensions/Tarn/FolviaCurUserExtension.h"
#include "files/FileOperation.h"
#include "files/PackageFiles.h"
#include "foundation/Log.h"
#include "foundation/text/StringUtil.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO::CExtensionFactory {
namespace {

using Extension = std::unique_ptr<CExtensionBase>;

constexpr char kDescriptorSuffix[] = ".pavo";

// `source` is the descriptor of a package or the record of an installed extension.
template <typename Source>
Extension makeHylo(KivoExtensionSpecialType type, Source source) {
    if (type == KivoExtensionSpecialType::Hybrid)
        return std::make_unique<CHyloHybridExtension>(std::move(source));
    return std::make_unique<CHyloExtension>(std::move(source));
}

template <typename Source>
Extension makePavo(const CExtPavoInfo& descriptor, const Source& source) {
    switch (descriptor.m_specialType) {
    case KivoExtensionSpecialType::Ordinary:
        if (!descriptor.m_configChanges.empty())
            return std::make_unique<CCfgChangeExtension>(source);
        return std::make_unique<COrdinaryExtension>(source);
    case KivoExtensionSpecialType::PlugInForAllUsers:
        return std::make_unique<CFolviaAllUserExtension>(source);
    case KivoExtensionSpecialType::PlugInForCurrentUser:
        return std::make_unique<CFolviaCurUserExtension>(source);
    default:
        return nullptr;
    }
}

// Finds the package's descriptor, or else writes one for its Fenn manifest.
KivoStatus generatePavoForTarnExtension(ExtensionType& type, std::string& descriptorPath,
                                        const std::string& packageFolder) {
    descriptorPath = packageFolder.ends_with(kDescriptorSuffix) ? packageFolder : CUtility::findPavoFile(packageFolder);
    type = descriptorPath.empty() ? ExtensionType::Fenn : ExtensionType::Pavo;
    if (type == ExtensionType::Pavo)
        return kSuccess;

    logInfo("pavo file can not be found.");
    std::string manifestPath;
    if (CUtility::findManifestFile(packageFolder, "FXRS/manifest.xml", manifestPath) < 0)
        return logAndReturn(kErrDescriptorMissing, "Neither PAVO file nor manifest.xml can be found.");
    logDebug("manifest file path found");
    return CManifestConverter::generatePavoFromFennManifestFile(manifestPath, descriptorPath);
}

// A descriptor that lists no files means the package's top-level files, each for the products that claim its type.
void InitPavoInfoByNonTarn(const std::string& packageFolder, CExtPavoInfo& descriptor) {
    const auto& fileTypes = catalogue().m_nonTarnFileTypes;
    CExtContentFileList group;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(packageFolder, error), end; entry != end; entry.increment(error)) {
        const auto name = utils::CStringUtil::toLower(entry->path().filename().string());
        if (!entry->is_regular_file(error) || name.ends_with(kDescriptorSuffix))
            continue;
        const auto dot = name.rfind('.');
        auto claims = fileTypes.find(dot == std::string::npos ? "" : name.substr(dot + 1));
        if (claims == fileTypes.end())
            claims = fileTypes.find(kOtherFileTypes);
        if (claims == fileTypes.end())
            continue;

        for (const auto& [productId, productName, destination] : claims->second) {
            if (!productName.empty())
                descriptor.addProduct({productName, "", ""});
            CExtContentFile file{.m_source = entry->path().filename(),
                                 .m_destination = destination,
                                 .m_fileType = KivoContentFileType::Ordinary};
            file.setProducts(productName);
            group.addContentFile(file);
        }
    }
    descriptor.addContentFileList(group);
}

Result<Extension> createExtensionFromPavo(ExtensionType type, const CExtPavoInfo& descriptor) {
    if (type == ExtensionType::Fenn) {
        logDebug("extension object created for FENN extension");
        return {kSuccess, std::make_unique<CFennExtension>(descriptor)};
    }
    auto extension = makePavo(descriptor, descriptor);
    if (!extension)
        return {logAndReturn(kErrInvalidSpecialType, "Extension type is not supported! Special type is %d.",
                             toInt(descriptor.m_specialType))};
    logDebug("extension object created for pavo extension");
    return {kSuccess, std::move(extension)};
}

Result<Extension> createHyloExtension(const std::string& packageFolder, ExtensionPackageType packageType) {
    const auto [status, descriptor] = CManifestConverter::generatePavoForHyloExtension(packageFolder, packageType);
    if (status < 0)
        return {logAndReturn(status, "Failed to generate pavo for hylo extension")};
    getAnalyticsInstance()->setExtType(ExtensionType::Hylo);
    getAnalyticsInstance()->setPavoInfo(descriptor);
    logDebug("extension object created for HYLO extension");
    return {kSuccess, makeHylo(descriptor.m_specialType, descriptor)};
}

CExtPavoInfo InitExtPavoInfoByExtBasicInfo(const CStructDBExtBasicInfo& record) {
    CExtPavoInfo descriptor;
    descriptor.m_id = record.ExtIDInFile;
    descriptor.m_name = record.ExtName;
    descriptor.m_version = record.ExtVersion;
    descriptor.m_specialType = record.SpecialType;
    descriptor.m_forceQuit = record.ForceQuit == 1;
    descriptor.m_multilingual = record.Multilingual == 1;
    descriptor.m_needRestart = record.NeedRestart == 1;
    descriptor.m_configChanges = record.ConfigChanges;
    return descriptor;
}

}  // namespace

Result<Extension> createExtension(const std::string& packageFolder, ExtensionType& type,
                                  ExtensionPackageType packageType, bool forAllUsers) {
    if (type == ExtensionType::Hylo)
        return createHyloExtension(packageFolder, packageType);

    std::string descriptorPath;
    if (const auto status = generatePavoForTarnExtension(type, descriptorPath, packageFolder); status < 0)
        return {logAndReturn(status, "Failed to generate pavo for tarn extension")};
    getAnalyticsInstance()->setExtType(type);
    CExtPavoInfo descriptor;
    if (const auto status = CPavoParser::parse(descriptorPath, descriptor); status != kSuccess)
        return {status};

    const bool isFenn = type == ExtensionType::Fenn;
    // The descriptor was generated in the unpacked package, in the library's own 0700 temporary folder.
    if (isFenn)
        CFileOperation::deleteFile(descriptorPath);
    if (descriptor.m_contentFileLists.empty())
        InitPavoInfoByNonTarn(packageFolder, descriptor);
    logDebug("pavo info initialised");
    getAnalyticsInstance()->setPavoInfo(descriptor);

    if (forAllUsers && (isFenn || descriptor.m_specialType != KivoExtensionSpecialType::Ordinary))
        return {logAndReturn(kErrCannotInstallForAll,
                             "CORVANE_KIVO::CExtensionFactory::createExtension : Extension type is not supported! "
                             "Special type is %d. Is FENN extension is %d",
                             toInt(descriptor.m_specialType), isFenn)};
    return createExtensionFromPavo(type, descriptor);
}

Extension createExtension(ExtIdDbInfo handle) {
    database().setExtensionDBSession(handle.isSystem);
    CStructDBExtBasicInfo row;
    std::vector<int> productIds;
    bool isStored = false;
    if (const auto status = database().getExtBasicInfoById(handle.extID, row, productIds, &isStored);
        status < 0 || !isStored) {
        logError("CExtensionFactory::createExtension: getExtBasicInfoById( extId %d ) failed, status = %d!",
                 handle.extID, status < 0 ? status : kErrDBNotFound);
        return nullptr;
    }

    RecordedExtension record{handle, InitExtPavoInfoByExtBasicInfo(row), std::move(productIds), row.ExtDestType,
                             row.FilePath};
    // A Hylo plug-in that was found in its folder is stored as preinstalled, yet can be removed.
    if (row.ExtType == ExtensionType::Hylo)
        return makeHylo(row.SpecialType, std::move(record));
    record.isPreInstalled = row.PreInstalled == 1;
    if (row.SpecialType == KivoExtensionSpecialType::Fenn)
        return std::make_unique<CFennExtension>(std::move(record));
    auto extension = makePavo(record.descriptor, record);
    if (!extension)
        logError("CExtensionFactory::createExtension: Unknown special type %d for extId %d!", toInt(row.SpecialType),
                 handle.extID);
    return extension;
}

}  // namespace CORVANE_KIVO::CExtensionFactory

#include "manager/PackageMetadata.h"

#include "extensions/ExtensionFactory.h"
#include "foundation/Log.h"
#include "manager/InstallRoad.h"

namespace CORVANE_KIVO::PackageMetadata {

Result<std::string> getHyloMetadataFromFile(const std::string& packagePath) {
    logDebug("CExtensionManager::getExtensionMetadataFromFile");
    const auto [opened, package] = InstallRoad::openPackage(packagePath);
    if (opened < 0)
        return {logAndReturn(opened,
                             "CExtensionManager::getHyloMetadataFromFile failed for extFilePath %s, return status %d",
                             packagePath.c_str(), opened)};

    const auto packageType = InstallRoad::packageTypeOf(packagePath);
    if (packageType != ExtensionPackageType::Orvx && packageType != ExtensionPackageType::Hlox)
        return {kErrUnknownPackageType};

    auto type = ExtensionType::Hylo;
    const auto folder = CExtensionUnpackager::decompressExtPackage(*package, type);
    if (folder.failed())
        return {logAndReturn(folder.status,
                             "CExtensionManager::getExtensionMetadataFromFile: "
                             "CExtensionUnpackager::decompressExtPackage() failed for \"%s\", status = %d!",
                             packagePath.c_str(), folder.status)};

    const auto extension = CExtensionFactory::createExtension(folder.value.path(), type, packageType, false);
    if (extension.failed())
        return {extension.status};
    Result<std::string> json;
    json.status = extension.value->getMetadataJson(packagePath, json.value);
    return json;
}

}  // namespace CORVANE_KIVO::PackageMetadata

#include "manager/PackageMetadata.h"

#include "extensions/ExtensionFactory.h"
#include "foundation/Log.h"
#include "manager/InstallRoad.h"

namespace CORVANE_KIVO::PackageMetadata {

Result<std::string> getHyloMetadataFromFile(const std::string& packagePath) {
    logDebug("CExtensionManager::getExtensionMetadataFromFile");
    const auto path = InstallRoad::validateExtensionPath(packagePath);
    if (path.failed())
        return {logAndReturn(path.status,
                             "CExtensionManager::getHyloMetadataFromFile failed for extFilePath %s, return status %d",
                             packagePath.c_str(), path.status)};

    const auto packageType = InstallRoad::packageTypeOf(packagePath);
    if (packageType != ExtensionPackageType::Orvx && packageType != ExtensionPackageType::Hlox)
        return {kErrUnknownPackageType};

    auto type = ExtensionType::Hylo;
    const auto folder = CExtensionUnpackager::decompressExtPackage(path.value, type);
    if (folder.failed())
        return {logAndReturn(folder.status,
                             "CExtensionManager::getExtensionMetadataFromFile: "
                             "CExtensionUnpackager::decompressExtPackage() failed for \"%s\", status = %d!",
                             path.value.c_str(), folder.status)};

    const auto extension = CExtensionFactory::createExtension(folder.value.path(), type, packageType, false);
    if (extension.failed())
        return {extension.status};
    Result<std::string> json;
    json.status = extension.value->getMetadataJson(packagePath, json.value);
    return json;
}

}  // namespace CORVANE_KIVO::PackageMetadata

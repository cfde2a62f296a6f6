#include "manager/PackageMetadata.h"

#include "extensions/ExtensionFactory.h"
#include "foundation/Log.h"
#include "foundation/text/StringUtil.h"
#include "manager/InstallRoad.h"

namespace CORVANE_KIVO::PackageMetadata {

Result<std::string> getHyloMetadataFromFile(const std::string& packagePath) {
    logDebug("CExtensionManager::getExtensionMetadataFromFile");
    const auto path = InstallRoad::validateExtensionPath(packagePath);
    if (path.failed())
        return {logAndReturn(path.status,
                             "CExtensionManager::getHyloMetadataFromFile failed for extFilePath %s, return status %d",
                             packagePath.c_str(), path.status)};

    const auto name = utils::CStringUtil::toLower(packagePath);
    const bool isOrvx = name.ends_with(".orvx");
    if (!isOrvx && !name.ends_with(".hlox"))
        return {kErrUnknownPackageType};

    auto type = ExtensionType::Hylo;
    const auto folder = CExtensionUnpackager::decompressExtPackage(path.value, type);
    if (folder.failed())
        return {logAndReturn(folder.status,
                             "CExtensionManager::getExtensionMetadataFromFile: "
                             "CExtensionUnpackager::decompressExtPackage() failed for \"%s\", status = %d!",
                             path.value.c_str(), folder.status)};

    const auto extension = CExtensionFactory::createExtension(
        folder.value.path(), type, isOrvx ? ExtensionPackageType::Orvx : ExtensionPackageType::Hlox, false);
    if (extension.failed())
        return {extension.status};
    Result<std::string> json;
    json.status = extension.value->getMetadataJson(packagePath, json.value);
    return json;
}

}  // namespace CORVANE_KIVO::PackageMetadata

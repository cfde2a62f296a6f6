// Descriptors for the packages that carry a manifest instead: Fenn panels and Hylo plug-ins. Every failure is logged.
#pragma once

#include <string>
#include <vector>

#include "foundation/Enumerations.h"
#include "foundation/MoroStatus.h"
#include "model/ExtPavoInfo.h"

namespace CORVANE_KIVO::CManifestConverter {

// Reads the identity from a Fenn manifest. The id is a plain name. Both mean something only on success.
KivoStatus getBundleIdAndVersion(const std::string& manifestPath, std::string& bundleId, std::string& bundleVersion);

// Writes "<package>/<bundle id>.pavo" for "<package>/FXRS/manifest.xml", naming the installed products that the panel
// supports, and tells the shared event builder which add-on it is. The file is never written through a link.
KivoStatus generatePavoFromFennManifestFile(const std::string& manifestPath, std::string& pavoPath);

// The names of the installed products that answer to a Fenn host name, each once.
std::vector<std::string> getProductNameByFXRSName(const std::string& hostName);

std::string getFullPavoFileName(const std::string& folder, const std::string& id);

// The descriptor of the Hylo plug-in in an unpacked package or an installed folder; its id is a plain name. The package
// type Unknown switches off the rules that depend on the type.
Result<CExtPavoInfo> generatePavoForHyloExtension(const std::string& folder, ExtensionPackageType packageType);

// The same from the manifest's text. The plug-in's folder serves only to find a native add-on.
Result<CExtPavoInfo> generatePavoFromHyloManifestContent(const std::string& content, ExtensionPackageType packageType,
                                                         const std::string& pluginFolder);

}  // namespace CORVANE_KIVO::CManifestConverter

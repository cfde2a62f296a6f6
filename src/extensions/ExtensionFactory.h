// Makes the object of the right kind for a package or for an installed extension.
#pragma once

#include <memory>
#include <string>

#include "extensions/ExtensionBase.h"

namespace CORVANE_KIVO::CExtensionFactory {

// For an unpacked package, or a ".pavo" file. Unless `type` is Hylo, the package decides between Pavo and Fenn, and
// `type` receives that. The shared event builder is told which add-on it is.
Result<std::unique_ptr<CExtensionBase>> createExtension(const std::string& packageFolder, ExtensionType& type,
                                                        ExtensionPackageType packageType, bool forAllUsers);

// Null when the handle names no usable record. Either way the handle's database is current afterwards.
std::unique_ptr<CExtensionBase> createExtension(ExtIdDbInfo handle);

}  // namespace CORVANE_KIVO::CExtensionFactory

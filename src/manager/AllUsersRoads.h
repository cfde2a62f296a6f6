// Installing for, and removing from, every account of the machine. Only root does so. Besides the log, the outcome
// for each account is written to standard output.
#pragma once

#include <string>
#include <utility>

#include "KivoCoreLib.h"
#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO::AllUsersRoads {

// The package is unpacked and validated once. The result and the handle are those of the last account that was tried.
std::pair<MoroStatus, ExtIdDbInfo> installExtensionForAll(const std::string& packagePath,
                                                          const KivoInstallExtensionCallback* callback,
                                                          const std::string& installSource);

// kErrCannotRemoveForAll unless the extension lives in users' folders. Otherwise it fails only when no account's
// removal succeeds.
KivoStatus removeExtensionForAll(const std::string& name, const KivoRemoveExtensionCallback* callback);

}  // namespace CORVANE_KIVO::AllUsersRoads

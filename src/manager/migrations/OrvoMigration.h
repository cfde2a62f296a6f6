// Takes over the plug-ins that an Orvo host has so far managed by itself.
#pragma once

#include <string>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO::OrvoMigration {

// Records the plug-ins of the host's folder for the user, and disables those that the host's own list names. A product
// that is unknown or has nothing to migrate is kErrLibraryTooOld. `state` is always written, and `sessionId` becomes
// the session of all later events.
KivoStatus migrateOrvoExtensions(const std::string& sapCode, const std::string& version, MigrationTrigger trigger,
                                 const std::string& sessionId, KivoMigratedState& state);

}  // namespace CORVANE_KIVO::OrvoMigration

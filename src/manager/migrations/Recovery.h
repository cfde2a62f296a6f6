// Repairs that start-up makes to the records of one database.
#pragma once

#include "KivoCoreLib.h"

namespace CORVANE_KIVO::Recovery {

// Records the Hylo plug-ins that lie in the hosts' folders, for a database whose file is new. A host that has yet to
// migrate the user's plug-ins is asked to do that instead, if it migrates by itself.
void updateDBFromFolder(bool isSystem);

// Installs again the extensions that are parked for some of their products and not for the others. It runs until it has
// once been able to read the mappings; an extension that fails is only reported.
KivoStatus recoverDisabledPlugins(bool isSystem);

}  // namespace CORVANE_KIVO::Recovery

// Catching up on the writes to the system database that had to wait for the privileged helper.
#pragma once

#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO::PendingWork {

// The installer agent's start-up: gives the system database to root, stores the products and lets the extensions follow
// them. A new system database needs none of it.
KivoStatus updateDBIfRequired();

// Every other source, before it changes an extension; `force` refreshes the products even when none is waiting. When
// the helper cannot be had, the sub-status tells why.
MoroStatus processPendingElevatedActions(bool force);

// An earlier version of a user's Hylo plug-in stays "Uninstalling" for as long as a host holds it: it goes with its
// folder, but not its data, once none of its hosts answers. Nothing for the installer agent, which keeps one record.
// Failures are only logged. A retirement clears the return data.
void retireReleasedPluginVersions();

// kErrHubroNotUpdated unless the desktop application manager is installed in a version that works with this library,
// and kErrSystemDBMissing when the file of either database is gone.
KivoStatus isHubroUpdated();

}  // namespace CORVANE_KIVO::PendingWork

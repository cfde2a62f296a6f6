// What becomes of the recorded extensions when a host application is installed, anew or again.
#pragma once

#include "foundation/MoroStatus.h"
#include "model/StructDBExtBasicInfo.h"

namespace CORVANE_KIVO::HostArrival {

// Gives each extension to the installed products that it asks for and lacks, and brings back what the removal of a host
// has parked. It fails only when the requirements cannot be read; an extension that fails is logged, keeps its return
// data and is passed over.
KivoStatus migrationExtensions();

// Installs an extension once more from the package that the store keeps, without asking the host.
MoroStatus reinstall(const CStructDBExtBasicInfo& record);

}  // namespace CORVANE_KIVO::HostArrival

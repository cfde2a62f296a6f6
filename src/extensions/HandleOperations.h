// Operations on an installed extension that the manager offers, and that one extension needs for another. They
// select the handle's database, and no exception leaves them.
#pragma once

#include "extensions/InstallRequest.h"
#include "foundation/User.h"

namespace CORVANE_KIVO {

// Reports from 30 percent of the stretch onwards; what lies before is the unpacking's.
KivoStatus enableExtension(ExtIdDbInfo handle, const Progress& progress, int userId);

// Removes the extension and those that require it; with `otherUser`, in that account's name.
KivoStatus uninstallExtension(ExtIdDbInfo handle, const Progress& progress, HashManagerDelegate* hashManager,
                              const CKivoUser* otherUser, bool keepData);

// Marks the extension disabled for one product in the handle's database and touches no file. In the machine's database
// an account's switch of one that serves other accounts too is refused, unless it is disabled there already.
KivoStatus disableForProduct(ExtIdDbInfo handle, int productId);

}  // namespace CORVANE_KIVO

/*
 * Enables, disables and uninstalls an extension known by its database handle. Enabling and
 * uninstalling turn the handle into an extension object and leave the work to it. Disabling writes
 * the product's state row itself and builds an object just to ask whether the change is refused. A
 * negative status means failure throughout, and the handlers around the function bodies turn
 * exceptions into such a status.
 */
#include "extensions/HandleOperations.h"

#include "database/KivoDBWrapper.h"
#include "extensions/ExtensionFactory.h"
#include "foundation/Enumerations.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {

KivoStatus enableExtension(ExtIdDbInfo handle, const Progress& progress, int userId) try {
    const auto extension = CExtensionFactory::createExtension(handle);
    if (!extension)
        return logAndReturn(kErrCreateExtensionFailed,
                            "CExtensionManager::enableExtension: createExtenion( extId %d ) failed!", handle.extID);
    return extension->enable(progress.part(0.3, 0.7), userId);
} catch (...) {
    logException("CExtensionManager::enableExtension");
    return CaughtException::current().status();
}

KivoStatus disableForProduct(ExtIdDbInfo handle, int productId) try {
    // The session has to be chosen first, because the state read and the update below both go to
    // the selected database.
    database().setExtensionDBSession(handle.isSystem);
    auto state = ExtensionState::Unknown;
    // A failed read skips the shortcut and the refusal check, and the update is still attempted.
    const bool isRead = database().getExtProductState(handle.extID, productId, state) >= 0;
    // A mapping that is disabled already is left as it is, which needs no helper.
    if (isRead && state == ExtensionState::Disabled)
        return kSuccess;
    if (handle.isSystem && isRead) {
        if (const auto extension = CExtensionFactory::createExtension(handle))
            if (const auto refused = extension->refuseChangeOfWhatServesOthers("disableForProduct"); refused < 0)
                return refused;
    }
    return database().updateExtProductState(handle.extID, CUtility::getExtensionStateString(ExtensionState::Disabled),
                                            productId);
} catch (...) {
    logException("CExtensionManager::disableExtensionByExtHandleAndProdId");
    return CaughtException::current().status();
}

KivoStatus uninstallExtension(ExtIdDbInfo handle, const Progress& progress, HashManagerDelegate* hashManager,
                              const CKivoUser* otherUser, bool keepData) try {
    const auto extension = CExtensionFactory::createExtension(handle);
    if (!extension)
        return logAndReturn(kErrCreateExtensionFailed,
                            "CExtensionManager::uninstallExtension: createExtenion( extId %d ) failed!", handle.extID);
    if (otherUser) {
        // This replaces the whole flag set, so the other flags fall back to their defaults. Flag
        // and account must be in place before uninstall() runs.
        extension->m_forAllFlag = {.isForOtherUser = true};
        extension->m_user = *otherUser;
    }
    logDebug("Extension object created");

    const auto status = extension->uninstall(progress, true, hashManager, keepData);
    if (status < 0)
        logDebug("CExtensionManager: uninstall failed with code = %d", status);
    else
        logDebug("CExtensionManager: uninstall complete");
    return status;
} catch (...) {
    // Unlike the two functions above, this one does not return the exception's own status: Poco
    // exceptions become kErrPocoException, anything else kErrUnknownException. The file kind
    // changes the logged word alone.
    const auto caught = CaughtException::current();
    if (!caught.isPoco())
        return logAndReturn(
            kErrUnknownException,
            "CExtensionManager::uninstallExtension: failed with unknown exception for %d!, Last error : %s",
            handle.extID, caught.lastError.c_str());
    return logAndReturn(kErrPocoException,
                        "CExtensionManager::uninstallExtension: catch Poco::%s for %d, excetpion is %s!",
                        caught.kind == CaughtException::Kind::PocoFile ? "FileException" : "Exception", handle.extID,
                        caught.text.c_str());
}

}  // namespace CORVANE_KIVO

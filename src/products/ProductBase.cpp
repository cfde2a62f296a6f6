#include "products/ProductBase.h"

#include "files/FileOperation.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/text/Paths.h"
#include "products/ExtensionEngine.h"

namespace CORVANE_KIVO {
namespace {

// `operation` and `kind` are for the log.
KivoStatus ensureStore(const char* operation, const char* kind, const std::string& folder) {
    const char* path = folder.c_str();
    logTrace("CProductBase::%s: %s zentu-store is %s", operation, kind, path);

    const auto presence = CFileOperation::exist(folder);
    if (presence == kErrPathNotFound) {
        const auto status = CFileOperation::makeDirectory(folder);
        if (status < 0)
            logError("CProductBase::%s: makeDirectory( %s ) failed, status = %d!", operation, path, status);
        return status;
    }
    if (presence < 0)
        return logAndReturn(presence, "CProductBase::%s: exist( %s ) failed, status = %d!", operation, path, presence);
    if (CFileOperation::isDirectory(folder) < 0) {
        logError("CProductBase::%s: A file with the same name as %s zentu-store( %s ) exists!", operation, kind, path);
        addReturnData(kReturnSourcePath, folder);
        return kErrFileInPlaceOfFolder;
    }
    return kSuccess;
}

}  // namespace

KivoStatus CProductBase::createZentuStore() {
    if (CUtility::hasDotDotComponent(m_name))
        return logAndReturn(kErrInvalidPath, "CProductBase::createZentuStore: invalid product name %s!",
                            m_name.c_str());
    if (const auto status = createSystemZentuStore(); status < 0)
        return logFailure(status, "CProductBase::createZentuStore: createSystemZentuStore() failed, status = %d!");
    if (const auto status = createUserZentuStore(); status < 0)
        return logFailure(status, "CProductBase::createZentuStore: createUserZentuStore() failed, status = %d!");
    return kSuccess;
}

KivoStatus CProductBase::createSystemZentuStore() {
    m_systemZentuStore = context().m_systemZentuStorePath + '/' + m_name;
    return ensureStore("createSystemZentuStore", "per machine", m_systemZentuStore);
}

KivoStatus CProductBase::createUserZentuStore() {
    if (context().m_isRunningAsRoot)
        return kSuccess;
    m_userZentuStore = context().m_userZentuStorePath + '/' + m_name;
    return ensureStore("createUserZentuStore", "per user", m_userZentuStore);
}

KivoStatus CProductBase::disableAs(const char* className, ExtIdDbInfo handle, CKivoDisableCallback& callback,
                                   int userId) {
    if (const auto status = extensionEngine().disable(handle, callback, userId))
        return *status;
    logError("%s::disableExtension: createExtenion( extId %d ) failed!", className, handle.extID);
    return kErrCreateExtensionFailed;
}

}  // namespace CORVANE_KIVO

// The exported functions that find an extension's handle.
#include "api/Export.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"

using namespace CORVANE_KIVO;

namespace {

// The host's handle becomes the one that the search wrote, or the empty one.
KivoStatus lookUp(ExtIdDbInfo& handle, const auto& search) {
    auto found = kEmptyHandle;
    const KivoStatus status = search(found);
    handle = status < 0 ? kEmptyHandle : found;
    return status == kErrDBNotFound ? kErrExtensionNotFound : status;
}

KivoStatus findByPluginId(const char* pluginId, ExtensionState state, ExtIdDbInfo& found) {
    const auto status = state == ExtensionState::Unknown
                            ? database().getExtensionHandleByPavoId(pluginId, found)
                            : database().getExtensionHandleByPavoIdAndState(pluginId, state, found);
    if (status == kErrDBNotFound || found.extID == kEmptyHandle.extID)
        return logAndReturn(kErrExtensionNotFound,
                            "KivoGetExtensionHandleByPluginIdAndState failed, extension not present");
    return status < 0 ? logFailure(status, "KivoGetExtensionHandleByPluginIdAndState failed, status is %d!") : status;
}

}  // namespace

KivoStatus KivoGetExtensionHandleByName(const char* name, ExtIdDbInfo* handle) {
    return Export(__func__).require(name, handle).run([&] {
        return lookUp(*handle, [&](ExtIdDbInfo& found) { return database().getExtensionHandle(name, found); });
    });
}

KivoStatus KivoGetExtensionHandleByExtProdInfo(const char* descriptorId, const char* specifier, ExtIdDbInfo* handle) {
    return Export(__func__).require(descriptorId, specifier, handle).run([&] {
        return lookUp(*handle, [&](ExtIdDbInfo& found) {
            return database().getExtensionIdbyExtIdAndSpecifier(specifier, descriptorId, found);
        });
    });
}

KivoStatus KivoGetExtensionHandleByPluginIdAndState(const char* pluginId, ExtIdDbInfo* handle, ExtensionState state) {
    Export call(__func__);
    return call.announce("KivoGetExtensionHandleByPluginIdAndState called").require(pluginId, handle).run([&] {
        return lookUp(*handle, [&](ExtIdDbInfo& found) { return findByPluginId(pluginId, state, found); });
    });
}

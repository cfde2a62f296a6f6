#include "extensions/KivoExtensionEngine.h"

#include "descriptors/ProgressCallbacks.h"
#include "extensions/ExtensionFactory.h"
#include "extensions/Hylo/HyloExtension.h"

namespace CORVANE_KIVO {

std::optional<KivoStatus> CKivoExtensionEngine::disable(ExtIdDbInfo handle, CKivoDisableCallback& callback,
                                                        int userId) const {
    const auto extension = CExtensionFactory::createExtension(handle);
    if (!extension)
        return std::nullopt;
    const Progress progress(&callback.m_callback, KivoUpdateProgressEvent::Disable, 0, 100);
    return extension->disable(progress, true, userId, ExtensionState::Disabled);
}

Result<FoundPlugin> CKivoExtensionEngine::readPlugin(const std::string& folder, bool isSystem,
                                                     const std::string& installSource) const {
    auto type = ExtensionType::Hylo;
    auto [status, extension] = CExtensionFactory::createExtension(folder, type, ExtensionPackageType::Unknown, false);
    if (status < 0)
        return {status};

    const auto plugin = std::static_pointer_cast<CHyloExtension>(std::shared_ptr(std::move(extension)));
    if (isSystem)
        plugin->markAsSystemExtension();
    plugin->m_installSource = installSource;
    const auto record = [plugin, folder](const std::string& hostCode, int& extId) {
        return plugin->migrateInstalledExtension(folder, extId, hostCode);
    };
    return {kSuccess, {plugin->getPavoInfo(), record}};
}

}  // namespace CORVANE_KIVO

#pragma once

#include "products/ExtensionEngine.h"

namespace CORVANE_KIVO {

// Does for the products what they ask of the extensions. The manager hands one to setExtensionEngine.
class CKivoExtensionEngine final : public ExtensionEngine {
public:
    std::optional<KivoStatus> disable(ExtIdDbInfo handle, CKivoDisableCallback& callback, int userId) const override;
    Result<FoundPlugin> readPlugin(const std::string& folder, bool isSystem,
                                   const std::string& installSource) const override;
};

}  // namespace CORVANE_KIVO

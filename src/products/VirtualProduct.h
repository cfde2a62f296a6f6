#pragma once

#include <string>

#include "products/ProductBase.h"

namespace CORVANE_KIVO {

inline constexpr char kVirtualProductName[] = "Virtual Product";
inline constexpr char kVirtualProductSpecifier[] = "VProduct";

// The product under which extensions without a host are recorded. It has only the machine's tokens.
class CVirtualProduct final : public CProductBase {
public:
    CVirtualProduct();

    // Makes its store folders and seeks its row. A missing row is left to the manager, by clearing the context's
    // m_isVirtualProductSaved.
    KivoStatus init();

    KivoStatus saveToDB() const override;
    KivoStatus getTokenValue(const std::string& name, std::string& value) const override;
    KivoStatus disableExtension(ExtIdDbInfo handle, CKivoDisableCallback& callback, int userId) const override;
    bool match(const CPavoProductInfo&) const override { return false; }
    bool isRunning() const override { return false; }
};

}  // namespace CORVANE_KIVO

#include "products/VirtualProduct.h"

#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {

CVirtualProduct::CVirtualProduct() {
    m_id = kVirtualProductId;
    m_name = kVirtualProductName;
    m_displayName = "Others";
    m_version = "1.0";
    m_specifier = kVirtualProductSpecifier;
}

KivoStatus CVirtualProduct::init() {
    const auto failed = [&](const char* step, KivoStatus status) {
        logError("CVirtualProduct::init: %s() failed for product %s, status = %d!", step, m_name.c_str(), status);
        return status;
    };
    if (const auto status = createZentuStore(); status < 0)
        return failed("createProductZentuStore", status);

    const auto status = database().getProductIdByName(m_name, m_id);
    if (status == kErrDBNotFound) {
        m_id = kVirtualProductId;
        context().m_isVirtualProductSaved = false;
        return kSuccess;
    }
    if (status < 0)
        return failed("getProductIdByName", status);
    logTrace("CVirtualProduct::init: virtual product exists in DB, productId is %d", m_id);
    return kSuccess;
}

KivoStatus CVirtualProduct::saveToDB() const {
    return database().saveVirtualProduct(*this);
}

KivoStatus CVirtualProduct::getTokenValue(const std::string& name, std::string& value) const {
    return context().getSharedTokenValue(name, value);
}

KivoStatus CVirtualProduct::disableExtension(ExtIdDbInfo handle, CKivoDisableCallback& callback, int userId) const {
    return disableAs("CVirtualProduct", handle, callback, userId);
}

}  // namespace CORVANE_KIVO

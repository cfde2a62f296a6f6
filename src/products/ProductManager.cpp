#include "products/ProductManager.h"

#include <algorithm>

#include "foundation/Log.h"

namespace CORVANE_KIVO {

std::shared_ptr<CProduct> ProductManager::getProductById(int id) const {
    const auto found = std::ranges::find(m_products, id, &CProduct::m_id);
    return found == m_products.end() ? nullptr : *found;
}

Products ProductManager::getProductsById(const std::set<int>& ids) const {
    Products products;
    for (const int id : ids) {
        if (auto product = getProductById(id))
            products.push_back(std::move(product));
    }
    return products;
}

MoroStatus ProductManager::updatePluginsInfoFile(const std::set<int>& ids, bool perMachine,
                                                 UpdatePluginsInfoFileReason reason) const {
    MoroStatus result;
    for (const auto& product : getProductsById(ids)) {
        if (const auto status = product->updatePluginsInfoFileWrapper(reason, perMachine); status < 0) {
            logError("ProductManager::updatePluginsInfoFile failed with status for product id %d with status %d",
                     product->m_id, status);
            result.status = status;
        }
    }
    return result;
}

}  // namespace CORVANE_KIVO

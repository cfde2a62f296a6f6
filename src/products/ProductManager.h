#pragma once

#include <memory>
#include <set>

#include "products/Product.h"

namespace CORVANE_KIVO {

// Works on a list of products by their ids. The list is not copied and must outlive it.
class ProductManager {
public:
    explicit ProductManager(const Products& products) : m_products(products) {}

    // Null, or left out, for an id that no product has.
    std::shared_ptr<CProduct> getProductById(int id) const;
    Products getProductsById(const std::set<int>& ids) const;

    // Rewrites the file of each; the result is that of the last one that failed.
    MoroStatus updatePluginsInfoFile(const std::set<int>& ids, bool perMachine,
                                     UpdatePluginsInfoFileReason reason) const;

private:
    const Products& m_products;
};

}  // namespace CORVANE_KIVO

// Repairs of a database that holds several records of one extension.
#pragma once

#include <utility>
#include <vector>

#include "database/DatabaseManager.h"
#include "products/ProductManager.h"

namespace CORVANE_KIVO {

// One kind of damage to a database, and its repair.
class DBInconsistency {
public:
    virtual ~DBInconsistency() = default;

    // The whole repair. Its outcome goes to the log and into events.
    virtual void fix() const = 0;

    // Goes on after a record that fails, and yields the last failure.
    virtual MoroStatus removeExtensions(const std::vector<int>& extIds) const = 0;

    // Also yields the number of faulty records, removed or not.
    virtual std::pair<MoroStatus, size_t> removeInconsistency() const = 0;
};

// Keeps one record for each descriptor id among the extensions of one kind, whoever has them: the highest version, and
// of equal ones the last. Records without an id all stay, and no file is touched.
class RemoveDuplicateExtensions : public DBInconsistency {
public:
    // `databases` must outlive it.
    RemoveDuplicateExtensions(const DatabaseManager& databases, ExtensionType type, bool isSystem, bool isAnonymous)
        : m_databases(databases), m_isSystem(isSystem), m_type(type), m_isAnonymous(isAnonymous) {}

    void fix() const override;
    MoroStatus removeExtensions(const std::vector<int>& extIds) const override;
    std::pair<MoroStatus, size_t> removeInconsistency() const override;

protected:
    const DatabaseManager& m_databases;
    bool m_isSystem;

private:
    ExtensionType m_type;
    bool m_isAnonymous;
};

// Also rewrites the PluginsInfo files of the products that the removed records were mapped to.
class RemoveDuplicateHylo final : public RemoveDuplicateExtensions {
public:
    // `products` must outlive it too.
    RemoveDuplicateHylo(const DatabaseManager& databases, const ProductManager& products, bool isSystem,
                        bool isAnonymous)
        : RemoveDuplicateExtensions(databases, ExtensionType::Hylo, isSystem, isAnonymous), m_products(products) {}

    MoroStatus removeExtensions(const std::vector<int>& extIds) const override;

private:
    const ProductManager& m_products;
};

}  // namespace CORVANE_KIVO

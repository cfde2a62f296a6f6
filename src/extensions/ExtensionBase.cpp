/*
 * Holds the steps that the kinds of extension share: matching a package's product requirements
 * against the catalogue, choosing the database, getting running products closed, and telling the
 * host what was changed. Most of it turns on m_supportedProducts, which is filled from the stored
 * ids for an installed extension and by searchAllSupportedProducts for a new package. An empty
 * list there stands for the virtual product.
 */
#include "extensions/ExtensionBase.h"

#include <algorithm>

#include "database/KivoDBWrapper.h"
#include "descriptors/CompanionFiles.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {
namespace {

// Hands `status` back unchanged, so that a caller can describe the requirement to the host and
// return in one statement. The family name stands in for a product name that is empty.
KivoStatus reportUnmet(KivoStatus status, const CPavoProductInfo& requirement) {
    addReturnData("productName", requirement.m_name.empty() ? requirement.m_familyName : requirement.m_name);
    addReturnData("productVersion", requirement.m_minVersion);
    addReturnData("productMaxVersion", requirement.m_maxVersion);
    addReturnData("productVersionLeftOpen", "0");
    addReturnData("productVersionRightOpen", "0");
    addReturnData("productPlatform", std::to_string(toInt(requirement.m_platform)));
    addReturnData("productBit", std::to_string(toInt(requirement.m_bit)));
    return status;
}

// A failed query looks the same to the caller as an extension without products. Ids that the
// catalogue does not know are dropped, so the result can be shorter than the stored list.
Products storedProductsOf(int extId) {
    std::vector<int> ids;
    if (database().getProductIdListByExtId(extId, ids) < 0) {
        logError("CExtensionBase::getSupportedProductsForConfigrationChanges: Failed to getProductIdListByExtId:%d",
                 extId);
        return {};
    }
    Products products;
    for (const int id : ids) {
        if (auto product = catalogue().getProductById(id))
            products.push_back(std::move(product));
        else
            logError("CExtensionManager::getSupportedProductsForConfigrationChanges getProductById failed for "
                     "productId is %d",
                     id);
    }
    return products;
}

// Two running products give "A (ver 1.0), B (ver 2.0)". The empty string means that none is
// running, which ends the loop in processForceQuit.
std::string runningAmong(const Products& products) {
    std::string list;
    for (const auto& product : products) {
        if (product->isRunning())
            list += (list.empty() ? "" : ", ") + product->m_displayName + " (ver " + product->m_version + ')';
    }
    return list;
}

}  // namespace

CExtensionBase::CExtensionBase(CExtPavoInfo descriptor, ExtensionType type)
    : m_pavoInfo(std::move(descriptor)), m_extType(type) {}

CExtensionBase::CExtensionBase(RecordedExtension record, ExtensionType type)
    : m_extId(record.handle.extID),
      m_isSystem(record.handle.isSystem),
      m_pavoInfo(std::move(record.descriptor)),
      m_extType(type),
      m_destType(record.destType),
      m_packageFilePath(std::move(record.packageFilePath)),
      m_isPreInstalled(record.isPreInstalled) {
    // The virtual product adds nothing to the list. The log line uses name(), which reads
    // m_pavoInfo, because the record's descriptor has been moved from by now.
    for (const int id : record.productIds) {
        if (id == kVirtualProductId)
            logTrace("CExtensionBase::CExtensionBase: extension %s is for virtual product", name());
        else if (auto product = catalogue().getProductById(id))
            m_supportedProducts.push_back(std::move(product));
        else
            logError("CExtensionBase::CExtensionBase: Failed to get product whose ID is %d", id);
    }
}

MoroStatus CExtensionBase::validateExtension(const InstallRequest&, UpdateInfo&, bool&) {
    logTrace("CExtensionBase::validateExtension: check supported products...");
    // A pre-installed extension is accepted without a look at the catalogue, so its supported
    // products are not searched here.
    if (m_isPreInstalled)
        return {};
    if (const auto status = searchAllSupportedProducts(); status < 0)
        return {
            logFailure(status, "CExtensionBase::validateExtension: searchAllSupportedProducts() failed, status = %d!")};
    return {};
}

KivoStatus CExtensionBase::searchAllSupportedProducts() {
    if (m_pavoInfo.m_products.empty()) {
        logTrace("CExtensionBase::searchAllSupportedProducts: extension %s is for virtual product!", name());
        context().m_isPPListEmptyInDAVU = true;
        return kSuccess;
    }

    // Goes through the requirements in the descriptor's order and stops at the first required one
    // that no product meets. An optional one may go unmet as long as at least one product is
    // supported in the end.
    const CPavoProductInfo* firstUnmet = nullptr;
    for (const auto& requirement : m_pavoInfo.m_products) {
        bool isInstalled = false;
        bool isMet = false;
        for (const auto& product : catalogue().m_productList) {
            if (!product->nameMatch(requirement))
                continue;
            // Set before the version is compared, so that an installed product of the wrong
            // version can be told from one that is missing.
            isInstalled = true;
            if (!product->versionMatch(requirement))
                continue;
            isMet = true;
            // One product can meet several requirements but is listed once; productsAreTheSame
            // compares sizes and depends on that.
            if (std::ranges::find(m_supportedProducts, product) == m_supportedProducts.end())
                m_supportedProducts.push_back(product);
        }
        if (!isMet && !firstUnmet)
            firstUnmet = &requirement;
        if (!isMet && requirement.m_required)
            return reportUnmet(isInstalled ? kErrRequiredProductVersion : kErrRequiredProductMissing, *firstUnmet);
    }
    if (!m_supportedProducts.empty())
        return kSuccess;
    // Nothing supported means that some requirement went unmet.
    return reportUnmet(kErrNoSupportedProduct, firstUnmet ? *firstUnmet : m_pavoInfo.m_products.front());
}

Products CExtensionBase::getSupportedProductsForConfigrationChanges(bool fromDB, const std::string& productName) const {
    auto products = fromDB ? storedProductsOf(m_extId) : m_supportedProducts;
    // Works on a copy, so m_supportedProducts keeps its entries. "Foo" keeps both "Foo" and
    // "FooBar", whereas an empty name keeps only products whose own name is empty; starts_with
    // alone would keep them all.
    std::erase_if(products, [&](const auto& product) {
        return productName.empty() ? !product->m_name.empty() : !product->m_name.starts_with(productName);
    });
    return products;
}

bool CExtensionBase::productsAreTheSame(const std::vector<int>& productIds) const {
    if (productIds.size() != m_supportedProducts.size())
        return m_supportedProducts.empty() && productIds == std::vector{kVirtualProductId};
    // With equal sizes and no product listed twice, finding each id is enough, whatever the order:
    // products 3 and 5 match the ids {5, 3} but not {3, 3}.
    return std::ranges::all_of(m_supportedProducts, [&](const auto& product) {
        return std::ranges::find(productIds, product->m_id) != productIds.end();
    });
}

KivoStatus CExtensionBase::getPreferredStatus(KivoStatus first, KivoStatus second) {
    if (first < 0 || second < 0)
        return first < 0 ? first : second;
    // Tried from the highest down, so kRestartNeeded with kHighestEnableResult gives the latter in
    // either order, and kSuccess with kRestartNeeded gives kRestartNeeded.
    for (const auto result : {kHighestEnableResult, kRestartNeeded}) {
        if (first == result || second == result)
            return result;
    }
    return first;
}

KivoStatus CExtensionBase::parseMetaInfo(const std::string& path, CExtMetaInfo& metaInfo) {
    return readMetaInfo(path, metaInfo);
}

void CExtensionBase::checkAndSetIsSystemExtension() {
    logTrace("CExtensionBase::checkAndSetIsSystemExtension: type %d, for all users %d, destination type %d",
             toInt(m_extType), m_forAllFlag.isForAll, toInt(m_destType));
    // The order of the tests matters: under root even a Hylo plug-in counts as a system extension,
    // and otherwise it never does, whatever its destination. For the remaining kinds an undecided
    // destination counts as the machine.
    if (context().m_isRunningAsRoot || m_extType == ExtensionType::Fenn)
        m_isSystem = true;
    else if (m_extType == ExtensionType::Hylo)
        m_isSystem = false;
    else
        m_isSystem = m_destType == KivoExtensionDestType::Machine || m_destType == KivoExtensionDestType::Undecided;
}

KivoStatus CExtensionBase::processForceQuit(const Progress& progress, KivoPointProductQuitEvent event) const {
    if (!m_pavoInfo.m_needRestart && !m_pavoInfo.m_forceQuit)
        return kSuccess;
    // The list is built afresh after each answer, so a product that still runs although the host
    // said Closed is asked about again. Without a callback, or on any other answer, the operation
    // fails.
    for (auto running = runningAmong(m_supportedProducts); !running.empty();
         running = runningAmong(m_supportedProducts)) {
        if (!progress.quitProducts ||
            progress.quitProducts(progress.context, event, running.c_str()) != KivoPPQuitClientReturn::Closed)
            return kErrProductNotQuit;
    }
    return kSuccess;
}

// Counts up to the first key not yet in the return data: with "extensionHandle0" and
// "extensionHandle1" present it gives "extensionHandle2". Nothing is reserved, so the key has to
// be filled before the next call.
std::string CExtensionBase::getNextExtIdKeyName() {
    for (int index = 0;; ++index) {
        if (auto key = "extensionHandle" + std::to_string(index); !getReturnData(key))
            return key;
    }
}

// To be called once the extension has its record, since m_extId is -1 until then.
void CExtensionBase::reportChanged() const {
    addReturnData(getNextExtIdKeyName(), std::to_string(m_extId));
}

}  // namespace CORVANE_KIVO

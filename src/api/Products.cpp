// The exported functions that answer questions about products.
#include <algorithm>
#include <span>

#include <Poco/String.h>

#include "api/Export.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"
#include "foundation/text/Fields.h"
#include "manager/ExtensionManager.h"
#include "manager/ProductQueries.h"
#include "products/InfoJson.h"
#include "products/ProductCatalogue.h"

using namespace CORVANE_KIVO;

namespace {

bool namesVirtualProduct(const std::string& specifier) {
    return Poco::icompare(specifier, kVirtualProductSpecifier) == 0;
}

// A failed read writes an empty text, also when it had met a row before it failed.
KivoStatus returnName(KivoStatus status, const std::string& name, char* buffer) {
    const auto copied = copyText(status < 0 ? "" : name, buffer, kProductNameSize);
    return status < 0 ? status : copied;
}

KivoStatus fillProductInfo(int productId, KivoProductInfo& record) {
    KivoProductInfoInternal row;
    if (const auto status = database().getProductInfoByProductId(productId, row); status < 0)
        return logAndReturn(
            status, "KivoGetProductInfoByExtHandle: getProductInfoByProductId() failed for productId %d, status is %d!",
            productId, status);
    record.ProdID = productId;
    fillField(record.ProdName, row.name);
    fillField(record.DisplayName, row.displayName);
    fillField(record.FamilyName, row.familyName);
    fillField(record.ProdVersion, row.version);
    fillField(record.Specifier, row.specifier);
    fillField(record.AppPath, row.installPath);
    fillField(record.LocaleInfo, row.locales);
    return kSuccess;
}

std::vector<std::string> codesOf(const KivoSapCodeList& list) {
    std::vector<std::string> codes;
    for (const auto& code : std::span(list.sapCodes, std::min<size_t>(list.sapCodeCount, kMaxSapCodes)))
        codes.push_back(textOfField(code));
    return codes;
}

}  // namespace

KivoStatus KivoGetCountOfProduct(unsigned long* count) {
    return Export(__func__).require(count).run([&] {
        int found = 0;
        const auto status = database().getProductCount(found);
        return returnCount(status, found, *count);
    });
}

KivoStatus KivoGetCountOfProductVersions(unsigned long* count, const char* displayName) {
    return Export(__func__).require(count, displayName).run([&] {
        int found = 0;
        const auto status = database().getProductVersionsCount(found, displayName);
        return returnCount(status, found, *count);
    });
}

KivoStatus KivoGetProductList(unsigned long capacity, char** specifiers) {
    return Export(__func__).require(specifiers).run([&] {
        std::vector<std::string> found;
        if (const auto status = database().getProductSpecifierList(found); status < 0)
            return status;
        std::erase_if(found, namesVirtualProduct);
        found.emplace_back(kVirtualProductSpecifier);
        return copyTexts(found, specifiers, capacity, kProductNameSize);
    });
}

KivoStatus KivoGetProductSpecifierListByDisplayName(unsigned long capacity, const char* displayName,
                                                    char** specifiers) {
    return Export(__func__).require(displayName, specifiers).run([&] {
        std::vector<std::string> found;
        if (const auto status = database().getProductSpecifierListByDisplayName(displayName, found); status < 0)
            return status;
        if (found.size() > capacity)
            return kErrBufferTooSmall;
        std::erase(found, kVirtualProductSpecifier);
        return copyTexts(found, specifiers, capacity, kProductNameSize);
    });
}

KivoStatus KivoGetProductSpecifierList(unsigned long capacity, char** specifiers) {
    return Export(__func__).require(specifiers).run([&] {
        std::map<int, std::string> byId;
        if (const auto status = database().getInstalledProductSpeciferAndId(byId); status < 0)
            return status;
        std::vector<std::string> found;
        found.reserve(byId.size());
        for (const auto& [id, specifier] : byId)
            found.push_back(specifier);
        return copyTexts(found, specifiers, capacity, kProductNameSize);
    });
}

KivoStatus KivoGetProductIconPath(const char* displayName, char* buffer, unsigned long size) {
    return Export(__func__).require(displayName, buffer).run([&] {
        const auto [status, path] = ProductQueries::getProductIconPath(displayName);
        if (status < 0)
            return status;
        if (path.size() >= size)
            return kErrBufferTooSmall;
        fillField({buffer, size}, path);
        return kSuccess;
    });
}

KivoStatus KivoGetProductCountByExtHandle(ExtIdDbInfo handle, unsigned long* count) {
    return Export(__func__).require(count).run([&] {
        database().setExtensionDBSession(handle.isSystem);
        return database().getProductCountByExtId(handle.extID, *count);
    });
}

KivoStatus KivoGetProductInfoByExtHandle(ExtIdDbInfo handle, KivoProductInfo* products, unsigned long capacity) {
    return Export(__func__).require(products).run([&] {
        database().setExtensionDBSession(handle.isSystem);
        std::vector<int> ids;
        if (const auto status = database().getProductIdListByExtId(handle.extID, ids); status < 0)
            return logAndReturn(status,
                                "KivoGetProductInfoByExtHandle: CKivoDBWrapper::getProductIdListByExtId() failed for "
                                "extId %d, status = %d!",
                                handle.extID, status);
        if (ids.size() > capacity)
            return logAndReturn(kErrBufferTooSmall,
                                "KivoGetProductInfoByExtHandle: product count %zu is greater than buffer count %lu!",
                                ids.size(), capacity);
        for (const int id : ids) {
            if (const auto status = fillProductInfo(id, *products++); status < 0)
                return status;
        }
        return kSuccess;
    });
}

KivoStatus KivoGetProductNameByProductDisplayName(const char* displayName, char* specifier) {
    return Export(__func__).require(displayName, specifier).run([&] {
        std::string found;
        const auto status = database().getProductSpecifierByDisplayName(displayName, found);
        return returnName(status, found, specifier);
    });
}

KivoStatus KivoGetProductDisplayNameByProductName(const char* productName, char* displayName) {
    return Export(__func__).require(productName, displayName).run([&] {
        std::string found;
        const auto status = database().getProductSpecifierByName(productName, found);
        return returnName(status, found, displayName);
    });
}

KivoStatus KivoGetALLProductInfo(unsigned long capacity, InstalledProductInfo* products) {
    return Export(__func__).require(products).run([&] {
        std::vector<InstalledProductInfo> found;
        const auto status = database().getAllProductInfo(found);
        return status < 0 ? status : copyItems(found, products, capacity);
    });
}

bool KivoIsProductRunning(const char* displayName) {
    return Export(__func__).withoutProcessLock().require(displayName).run([&] {
        return ProductQueries::isProductRunning(displayName);
    });
}

KivoStatus KivoGetInstalledProducts(const KivoSapCodeList* sapCodes, char* json) {
    return Export(__func__).announce("KivoGetInstalledProducts called from MORO").require(sapCodes, json).run([&] {
        const auto installed = manager().productSync().getInstalledProductsMap();
        return copyText(CUtility::getProductInfoJson(installed, codesOf(*sapCodes)), json, kLongTextSize);
    });
}

bool KivoDoesProductSupportHylo(const char* specifier) {
    return Export(__func__).announce("KivoDoesProductSupportHylo called from MORO").require(specifier).run([&] {
        const bool answer = ProductQueries::doesProductSupportHylo(specifier);
        logTrace("KivoDoesProductSupportHylo return %d for specifier %s", answer, specifier);
        return answer;
    });
}

KivoStatus KivoGetHyloHostcodeAndListingDefVal(unsigned long* count, KivoShowListingVal* hosts) {
    Export call(__func__);
    call.announce("KivoGetHyloHostcodeAndListingDefVal is called from MORO").withoutProcessLock();
    return call.require(count, hosts).run([&] {
        const auto capacity = std::exchange(*count, catalogue().m_showListingByHostCode.size());
        if (capacity < *count)
            return kErrBufferTooSmall;
        ProductQueries::getShowListingFFDefaultValue(hosts);
        return kSuccess;
    });
}

KivoStatus KivoGetProductSpecifierByProductInfo(const char* displayName, const char* version, char* specifier) {
    return Export(__func__).require(displayName, version, specifier).run([&] {
        std::string found;
        const auto status = database().getProductSpecifierByDisplayNameAndVersion(displayName, version, found);
        return status < 0 ? status : copyText(found, specifier, kProductNameSize);
    });
}

KivoStatus KivoGetProductInfoBySpecifier(const char* specifier, ProductInfo* product) {
    return Export(__func__).require(specifier, product).run([&] {
        if (!namesVirtualProduct(specifier))
            return database().getProductInfoBySpecifier(specifier, *product);
        fillField(product->DisplayName, CVirtualProduct().m_displayName);
        return kSuccess;
    });
}

#include "manager/ExtensionQueries.h"

#include <algorithm>
#include <set>

#include <Poco/String.h>

#include "database/KivoDBWrapper.h"
#include "files/HyloUtils.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/text/Fields.h"
#include "manager/Sources.h"
#include "manager/StateRoads.h"
#include "products/InfoJson.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {

bool isInstalledUsingValk(std::span<const PluginInfo> list, const std::string& id) {
    return std::ranges::find(list, id, &PluginInfo::id) != list.end();
}

namespace ExtensionQueries {
namespace {

// The host is told this source for what the installer agent has installed for all users.
constexpr char kSourceAllUsersAgent[] = "Valk";

template <typename Value>
bool contains(const std::vector<Value>& list, const Value& value) {
    return std::ranges::find(list, value) != list.end();
}

KivoStatus readFailed(const char* operation, const char* read, int extId, KivoStatus status) {
    return logAndReturn(status, "CExtensionManager::%s: %s() failed for extId %d, status = %d!", operation, read, extId,
                        status);
}

// Both are empty for the virtual product and for one that has vanished.
PluginInfo::Host getInstalledProductSAPCodeAndVersion(int productId) {
    for (const auto& product : catalogue().m_productList) {
        if (product->m_id == productId)
            return {product->getSAPCode(), product->m_version};
    }
    return {};
}

std::vector<PluginInfo::Host> hostsOf(const std::vector<int>& productIds) {
    std::vector<PluginInfo::Host> hosts;
    for (const int id : productIds) {
        if (auto host = getInstalledProductSAPCodeAndVersion(id); !host.sapCode.empty())
            hosts.push_back(std::move(host));
    }
    return hosts;
}

std::string joinedSapCodes(const std::vector<int>& productIds) {
    std::set<std::string> codes;
    for (const auto& host : hostsOf(productIds))
        codes.insert(host.sapCode);
    return Poco::cat(std::string(" | "), codes.begin(), codes.end());
}

void fillFromRow(KivoExtensionMetaData& record, const CStructDBExtBasicInfo& row) {
    fillField(record.name, row.ExtName);
    fillField(record.version, row.ExtVersion);
    fillField(record.author, row.AuthorName);
    fillField(record.icon, row.Icon);
    fillField(record.descriptionHref, row.DescHref);
    fillField(record.descriptionSource, row.DescSource);
    fillField(record.uiAccess, row.UIAccess);
    fillField(record.account, row.Account);
    fillField(record.descriptorId, row.ExtIDInFile);
    fillField(record.storeName, row.StoreName);
    record.descriptionLength = row.DescText.size();
    record.type = row.ExtType;
    record.specialType = row.SpecialType;
    record.isMultilingual = row.Multilingual != 0;
    record.isPreinstalled = row.PreInstalled != 0;
    record.showFiles = row.ShowFiles != 0;
}

void fillFromRow(KivoExtensionMetaData& record, const CStructDBExtL10nInfo& row) {
    fillField(record.localizedName, row.NameResStr);
    fillField(record.localizedAuthor, row.AuthorResStr);
    fillField(record.localizedDescriptionHref, row.DescHrefResStr);
    fillField(record.localizedDescriptionSource, row.DescSourceResStr);
    fillField(record.localizedUIAccess, row.UIAccessResStr);
    record.localizedDescriptionLength = row.DescResStr.size();
}

std::string listedSource(const InstalledExtSummary& extension, bool isSystem) {
    std::vector<int> userIds;
    if (isSystem && extension.installSource == kSourceInstallerAgent)
        database().getUserIdsByExtId(extension.extId, userIds);
    return contains(userIds, kAllUsersId) ? kSourceAllUsersAgent : extension.installSource;
}

PluginInfo describe(const InstalledExtSummary& extension, const std::vector<int>& productIds, bool isSystem) {
    using enum ExtensionState;
    const bool isDisabled = contains({Disabled, DisabledUninstall, DisabledSignOut}, extension.state);
    return {.id = extension.descriptorId,
            .name = extension.name,
            .versionString = extension.version,
            .type = extension.typeText,
            .isDisabled = isDisabled,
            .state = isDisabled ? CUtility::getExtensionStateString(extension.state) : "",
            .hosts = hostsOf(productIds),
            .installSource = listedSource(extension, isSystem)};
}

// The products that the host may be told of. `label` names the extension in the log.
Products reportableHosts(const std::vector<int>& productIds, const std::string& label) {
    Products hosts;
    for (const int id : productIds) {
        auto product = catalogue().getProductById(id);
        if (!product) {
            logError("CExtensionManager::getHostInfoForExtension:getSpecifierAndSelkAppIdByProdId failed for extension "
                     "%s, status is %d!",
                     label.c_str(), kErrProductNotFound);
        } else if (utils::CHyloUtils::isOrvoFamily(product->getSAPCode()) && !StateRoads::isOrvoMigrationSuccessful()) {
            logError("CExtensionManager::getHostInfoForExtension: Orvo Migration is not Successful %s and status is %d",
                     product->m_specifier.c_str(), kErrOrvoMigrationPending);
        } else if (hosts.size() < kMaxHosts) {
            logDebug("CExtensionManager::getHostInfoForExtension:Installed product specifier %s ",
                     product->m_specifier.c_str());
            hosts.push_back(std::move(product));
        }
    }
    return hosts;
}

void fillHostInfo(Kivo_HostInfo& info, const Products& hosts, const std::string& commonFolder,
                  const std::string& storedPath) {
    info.hostCount = 0;
    for (const auto& host : hosts) {
        const auto entry = info.hostCount++;
        fillField(info.specifiers[entry], host->m_specifier);
        fillField(info.selkAppIds[entry], host->m_tokenMgr.getSelkAppId());
        fillField(info.installPaths[entry], host->doesSupportCommonHylo() ? commonFolder + storedPath : storedPath);
    }
}

}  // namespace

KivoStatus getExtensionMetadata(int extId, KivoExtensionMetaData& record) {
    constexpr char kOperation[] = "KivoGetExtensionMetadata";
    CStructDBExtBasicInfo basic;
    std::vector<int> productIds;
    if (const auto status = database().getExtBasicInfoById(extId, basic, productIds); status < 0)
        return readFailed(kOperation, "getExtBasicInfoById", extId, status);

    CStructDBExtL10nInfo localized;
    if (const auto status = database().getExtL10nInfoByLocale(extId, context().m_locale, localized);
        status < 0 && status != kErrDBNotFound)
        return readFailed(kOperation, "getExtL10nInfoByLocale", extId, status);

    auto state = ExtensionState::Unknown;
    if (const auto status = database().getExtensionStateById(extId, state); status < 0)
        return readFailed(kOperation, "getExtensionStateById", extId, status);

    std::vector<int> requiredIds;
    if (const auto status = database().getRequiredExtensions(extId, requiredIds); status < 0)
        return readFailed(kOperation, "getRequiredExtensions", extId, status);
    if (requiredIds.size() > kMaxRequiredExtensions)
        return logAndReturn(kErrBufferTooSmall,
                            "CExtensionManager::%s: ExtId %d's dependency count %zu exceeds the limit %zu!", kOperation,
                            extId, requiredIds.size(), kMaxRequiredExtensions);

    std::ranges::fill(std::as_writable_bytes(std::span(&record, 1)), std::byte{});
    record.extensionId = extId;
    record.state = state;
    fillFromRow(record, basic);
    fillFromRow(record, localized);
    std::ranges::copy(requiredIds, record.requiredExtensionIds);
    fillField(record.hosts, joinedSapCodes(productIds));
    return kSuccess;
}

KivoStatus GetInstalledExtensionMetadata(bool isSystem, std::vector<PluginInfo>& list) {
    database().setExtensionDBSession(isSystem);
    std::vector<InstalledExtSummary> extensions;
    if (const auto status = database().getInstalledExtBasicInfo(extensions); status < 0)
        return logFailure(
            status, "CExtensionManager::KivoGetExtensionMetadata: getInstalledExtBasicInfo() failed status = %d!");

    std::vector<int> ids;
    std::ranges::transform(extensions, std::back_inserter(ids), &InstalledExtSummary::extId);
    std::map<int, std::vector<int>> productIds;
    if (const auto status = database().getInstalledExtIdProdIdMap(ids, productIds); status < 0)
        return logFailure(
            status, "CExtensionManager::KivoGetExtensionMetadata: getInstalledExtIdProdIdMap() failed status = %d!");

    const auto listedBefore = list.size();
    for (const auto& extension : extensions) {
        if (!extension.isPreInstalled && !isInstalledUsingValk({list.data(), listedBefore}, extension.descriptorId))
            list.push_back(describe(extension, productIds[extension.extId], isSystem));
    }
    return kSuccess;
}

Result<std::string> getExtensionLocalizedDescription(int extId) {
    CStructDBExtL10nInfo localized;
    if (const auto status = database().getExtL10nInfoByLocale(extId, context().m_locale, localized);
        status < 0 && status != kErrDBNotFound)
        return {readFailed(__func__, "getExtL10nInfoByLocale", extId, status)};
    if (!localized.DescResStr.empty())
        return {kSuccess, localized.DescResStr};

    CStructDBExtBasicInfo basic;
    std::vector<int> productIds;
    bool isStored = false;
    if (const auto status = database().getExtBasicInfoById(extId, basic, productIds, &isStored); status < 0)
        return {readFailed(__func__, "getExtBasicInfoById", extId, status)};
    return {isStored ? kSuccess : kErrExtensionNotFound, basic.DescText};
}

KivoStatus getHostInfoForExtension(const std::string& descriptorId, const std::string& version, Kivo_HostInfo& info) {
    const auto label = descriptorId + " and version " + version;
    const auto failed = [&](const char* read, KivoStatus status) {
        return logAndReturn(status,
                            "CExtensionManager::getHostInfoForExtension:%s failed for extension %s, status is %d!",
                            read, label.c_str(), status);
    };

    auto handle = kEmptyHandle;
    if (const auto status = database().getExtensionHandleByPavoIdAndVersion(descriptorId, version, handle); status < 0)
        return failed("getExtensionHandleByPavoId", status);
    database().setExtensionDBSession(handle.isSystem);

    std::string path;
    if (const auto status = database().getFilePathByExtId(handle.extID, path); status < 0)
        return failed("getFilePathByExtId:", status);
    if (path.empty())
        return logAndReturn(
            kErrInvalidPluginState,
            "CExtensionManager::getHostInfoForExtension:getFilePathByExtId: failed for extension %s, filepath empty",
            label.c_str());

    CStructDBExtBasicInfo basic;
    std::vector<int> productIds;
    if (const auto status = database().getExtBasicInfoById(handle.extID, basic, productIds); status < 0)
        return failed("getExtBasicInfoById", status);
    const auto hosts = reportableHosts(productIds, label);
    if (hosts.empty())
        return logAndReturn(
            kErrNoSupportedProduct,
            "CExtensionManager::getHostInfoForExtension:No supported product found for Extension %s in DB",
            label.c_str());

    const bool isHybrid = basic.SpecialType == KivoExtensionSpecialType::Hybrid;
    fillHostInfo(info, hosts, utils::CHyloUtils::getInstallFolderPathWithPlaceholder(handle.isSystem, isHybrid), path);
    return kSuccess;
}

Result<Products> getSupportedProductsByExtId(ExtIdDbInfo handle) {
    CStructDBExtBasicInfo basic;
    std::vector<int> productIds;
    if (const auto status = database().getExtBasicInfoById(handle.extID, basic, productIds); status < 0)
        return {readFailed(__func__, "getExtBasicInfoById", handle.extID, status)};
    if (productIds.empty())
        return {logAndReturn(kErrNoSupportedProduct,
                             "CExtensionManager::getSupportedProductsByExtId: product not found for extId %d!",
                             handle.extID)};

    Products products;
    for (const int id : productIds) {
        std::ranges::copy_if(catalogue().m_productList, std::back_inserter(products),
                             [&](const auto& product) { return product->m_id == id; });
    }
    return {kSuccess, std::move(products)};
}

Result<std::vector<std::string>> getInstalledPluginIdsBySourceAndType(
    const std::vector<std::string>& sources, const std::vector<ExtensionType>& types,
    const std::vector<KivoExtensionSpecialType>& specialTypes) {
    std::vector<CMoroPlugin> plugins;
    if (const auto status = database().getInstalledPlugins(plugins); status < 0)
        return {logFailure(status,
                           "CExtensionManager::getInstalledPluginIdsBySourceAndType, failed to fetch installed plugins "
                           "from DB, status is %d")};

    std::vector<std::string> ids;
    for (const auto& plugin : plugins) {
        if (contains(sources, plugin.m_installSource) && contains(types, plugin.m_extType) &&
            contains(specialTypes, plugin.m_specialType))
            ids.push_back(plugin.m_pluginId);
    }
    return {kSuccess, std::move(ids)};
}

}  // namespace ExtensionQueries
}  // namespace CORVANE_KIVO

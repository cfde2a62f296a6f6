// Whether a package may be installed, and what it is to the version that is there already.
#include <algorithm>
#include <set>

#include "database/KivoDBWrapper.h"
#include "database/Scopes.h"
#include "extensions/Tarn/TarnExtensionBase.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/text/Texts.h"
#include "foundation/text/Versions.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {
namespace {

struct RequiredExtension {
    bool isInstalled = false;
    bool isEnabled = false;
    ExtIdDbInfo handle = kEmptyHandle;
};

// The system database comes first, but an enabled extension is preferred wherever it is recorded.
RequiredExtension findRequired(int productId, const std::string& name) {
    bool isInstalled = false;
    for (const bool isSystem : {true, false}) {
        if (!database().isOpen(dbTypeOf(isSystem)))
            continue;
        const ScopedSession session(isSystem);
        RequiredExtension found{.handle = {isSystem, kEmptyHandle.extID}};
        std::string version;
        if (database().getExtensionStateByNameAndProdId(productId, name, found.handle.extID, found.isInstalled,
                                                        found.isEnabled, version) < 0)
            continue;
        if (found.isEnabled)
            return found;
        isInstalled = isInstalled || found.isInstalled;
    }
    return {isInstalled};
}

// In their order, each once.
void reportRequired(const std::vector<std::string>& names) {
    std::set<std::string_view> reported;
    for (const auto& name : names) {
        if (reported.insert(name).second)
            addReturnData(kReturnRequiredName + std::to_string(reported.size() - 1), name);
    }
}

}  // namespace

MoroStatus CTarnExtensionBase::validateExtension(const InstallRequest& request, UpdateInfo& info, bool& isEnabled) {
    if (auto result = CExtensionBase::validateExtension(request, info, isEnabled); result.failed()) {
        logFailure(result.status,
                   "CTarnExtensionBase::validateExtension: searchAllSupportedProducts() failed, status = %d!");
        return result;
    }
    const auto fail = [&](const char* step, KivoStatus status) {
        logError("CTarnExtensionBase::validateExtension: %s() failed for extension %s, status = %d!", step, name(),
                 status);
        return MoroStatus{status};
    };

    logTrace("CTarnExtensionBase::validateExtension: check dependency...");
    if (const auto status = m_isPreInstalled ? kSuccess : checkRequiredExtensions(); status < 0)
        return fail("checkRequiredExtensions", status);
    logTrace("CTarnExtensionBase::validateExtension: validate update...");
    if (const auto status = validateUpdate(info, isEnabled); status < 0)
        return fail("validateUpdate", status);
    m_forAllFlag.isValidated = true;
    return {};
}

KivoStatus CTarnExtensionBase::checkRequiredExtensions() {
    std::vector<std::string> missing;
    std::vector<std::string> notEnabled;
    for (const int productId : supportedProductIds())
        checkRequiredExtensionsForOneProduct(productId, missing, notEnabled);

    reportRequired(missing.empty() ? notEnabled : missing);
    if (!missing.empty())
        return kErrRequiredExtensionMissing;
    return notEnabled.empty() ? kSuccess : kErrRequiredExtensionDisabled;
}

void CTarnExtensionBase::checkRequiredExtensionsForOneProduct(int productId, std::vector<std::string>& missing,
                                                              std::vector<std::string>& notEnabled) {
    for (const auto& requiredName : m_pavoInfo.m_dependencies) {
        const auto required = findRequired(productId, requiredName);
        if (!required.isEnabled)
            (required.isInstalled ? notEnabled : missing).push_back(requiredName);
        else if (std::ranges::find(m_requiredExtensions, required.handle) == m_requiredExtensions.end())
            m_requiredExtensions.push_back(required.handle);
    }
}

KivoStatus CTarnExtensionBase::validateUpdate(UpdateInfo& info, bool& isEnabled) {
    auto handle = kEmptyHandle;
    auto state = ExtensionState::Unknown;
    std::string installedVersion;
    std::vector<int> userIds;
    info.isProductMismatch = false;
    const auto status = database().getExtensionInfoByPluginIdAndExtTypes(
        m_pavoInfo.m_id.empty() ? m_pavoInfo.m_name : m_pavoInfo.m_id, {ExtensionType::Fenn, ExtensionType::Pavo},
        m_forAllFlag.isForAll, m_user.m_id, handle, state, installedVersion, info.isProductMismatch);
    const auto usersStatus = database().getUserIdsByExtDbInfo(handle, userIds);
    if (status < 0 || usersStatus < 0 || state == ExtensionState::NotInstalled) {
        logTrace("CTarnExtensionBase::validateUpdate:  extension %s is not installed for product %s, status = %d, "
                 "userIdFetchStatus = %d",
                 name(),
                 m_supportedProducts.empty() ? kVirtualProductName : m_supportedProducts.front()->m_name.c_str(),
                 status, usersStatus);
        m_extId = kEmptyHandle.extID;
        isEnabled = true;
        return kSuccess;
    }

    isEnabled = info.isProductMismatch || state == ExtensionState::Enabled;
    m_extId = handle.extID;
    m_isSystem = handle.isSystem;
    database().setExtensionDBSession(m_isSystem);
    if (m_forAllFlag.isValidated) {
        info.isCurrentUserMapped = true;
        return kSuccess;
    }

    const int userId = context().currentUser(dbTypeOf(m_isSystem)).id;
    info.isReinstall = true;
    info.isCurrentUserMapped = CUtility::integerFound(userIds, userId) || CUtility::integerFound(userIds, kAllUsersId);
    if (!info.isCurrentUserMapped)
        logTrace("CTarnExtensionBase::validateUpdate: plugin is not installed for the current user %d", userId);
    logTrace("CTarnExtensionBase::validateUpdate:  extension %s is already installed, isSystem = %d, it might be "
             "reinstall/update case...",
             name(), m_isSystem);

    if (const auto kindStatus = checkInstalledKind(); kindStatus < 0)
        return kindStatus;
    if (const auto namesStatus = processCheckDependencyWhenUpdate(m_extId); namesStatus < 0) {
        return logAndReturn(namesStatus,
                            "CTarnExtensionBase::validateUpdate: processCheckDependencyWhenUpdate() failed for "
                            "extension %s, status = %d!",
                            name(), namesStatus);
    }
    return compareWithInstalled(installedVersion, info);
}

KivoStatus CTarnExtensionBase::checkInstalledKind() const {
    CStructDBExtBasicInfo installed;
    std::vector<int> productIds;
    if (const auto status = database().getExtBasicInfoById(m_extId, installed, productIds); status < 0) {
        return logAndReturn(
            status, "CTarnExtensionBase::validateUpdate: getExtBasicInfoById() failed for extension %s, status = %d!",
            name(), status);
    }
    const bool isSameKind = installed.SpecialType == m_pavoInfo.m_specialType &&
                            installed.ConfigChanges.empty() == m_pavoInfo.m_configChanges.empty();
    if (isSameKind || isMarketplacePanel())
        return kSuccess;

    logWarning("CTarnExtensionBase::validateUpdate: There is an extension with the same name(%s) installed which "
               "supports different products!",
               name());
    addProductNamesToReturnData(productIds);
    return kErrInstalledAsOtherKind;
}

KivoStatus CTarnExtensionBase::processCheckDependencyWhenUpdate(int extId) const {
    std::vector<std::string> stored;
    if (const auto status = database().getDependencyInfo(extId, stored); status < 0)
        return status;
    if (!m_supportedProducts.empty())
        addProductNamesToReturnData(supportedProductIds());

    auto wanted = m_pavoInfo.m_dependencies;
    std::ranges::sort(stored);
    std::ranges::sort(wanted);
    return stored == wanted ? kSuccess : kErrDependenciesChanged;
}

KivoStatus CTarnExtensionBase::compareWithInstalled(const std::string& installedVersion, UpdateInfo& info) const {
    const int order = CUtility::compareVersion(m_pavoInfo.m_version, installedVersion);
    if (order > 0) {
        logTrace("CTarnExtensionBase::validateUpdate:  it is updating extension %s case, extId is %d...", name(),
                 m_extId);
        info.isUpdate = true;
        return kSuccess;
    }
    if (order < 0) {
        if (info.isCurrentUserMapped) {
            return logAndReturn(kErrDowngradeRefused,
                                "CTarnExtensionBase::validateUpdate:  downgrading extension %s is not allowed!",
                                name());
        }
        logError("CTarnExtensionBase::validateUpdate: downgrading extension %s version %s previously installed by "
                 "other machine user to version %s!",
                 name(), installedVersion.c_str(), m_pavoInfo.m_version.c_str());
        info.isUpdate = true;
    }
    logTrace("CTarnExtensionBase::validateUpdate:  it is reinstall extension %s case, extId is %d which is mapped for "
             "the current user =%d...",
             name(), m_extId, info.isCurrentUserMapped);
    return kSuccess;
}

std::vector<int> CTarnExtensionBase::supportedProductIds() const {
    std::vector<int> ids;
    for (const auto& product : m_supportedProducts)
        ids.push_back(product->m_id);
    if (ids.empty())
        ids.push_back(kVirtualProductId);
    return ids;
}

void CTarnExtensionBase::addProductNamesToReturnData(const std::vector<int>& productIds) {
    int count = 0;
    for (const int id : productIds) {
        if (id == kVirtualProductId)
            addReturnData(kReturnProductName + std::to_string(count++), "Others");
        else if (const auto product = catalogue().getProductById(id))
            addReturnData(kReturnProductName + std::to_string(count++), product->m_displayName);
    }
}

}  // namespace CORVANE_KIVO

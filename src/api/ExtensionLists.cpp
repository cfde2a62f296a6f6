// The exported functions that list and count extensions, and what belongs to one.
#include <algorithm>
#include <utility>

#include "api/Export.h"
#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/text/Fields.h"
#include "manager/ExtensionManager.h"
#include "manager/ExtensionQueries.h"
#include "manager/InstallRoad.h"
#include "manager/Sources.h"
#include "products/InfoJson.h"

using namespace CORVANE_KIVO;

namespace {

using CountQuery = KivoStatus (CKivoDBWrapper::*)(int extId, int& count) const;
using IdsQuery = KivoStatus (CKivoDBWrapper::*)(int extId, std::vector<int>& ids) const;

KivoStatus exportCount(const char* name, ExtIdDbInfo handle, CountQuery query, unsigned long* count) {
    return Export(name).require(count).run([&] {
        database().setExtensionDBSession(handle.isSystem);
        int found = 0;
        const auto status = (database().*query)(handle.extID, found);
        return returnCount(status, found, *count);
    });
}

KivoStatus exportIds(const char* name, ExtIdDbInfo handle, IdsQuery query, unsigned long capacity, long* ids) {
    return Export(name).require(ids).run([&] {
        database().setExtensionDBSession(handle.isSystem);
        std::vector<int> found;
        const auto status = (database().*query)(handle.extID, found);
        return status < 0 ? status : copyItems(found, ids, capacity);
    });
}

// Field by field, so that the bytes between them stay the host's.
KivoStatus copyHandles(const std::vector<ExtIdDbInfo>& handles, ExtIdDbInfo* array, size_t capacity) {
    if (handles.size() > capacity)
        return kErrBufferTooSmall;
    for (const auto& [isSystem, extID] : handles) {
        auto& slot = *array++;
        slot.isSystem = isSystem;
        slot.extID = extID;
    }
    return kSuccess;
}

KivoStatus fillRecord(ExtIdDbInfo handle, KivoExtensionMetaData& record) {
    database().setExtensionDBSession(handle.isSystem);
    return ExtensionQueries::getExtensionMetadata(handle.extID, record);
}

// Of every special type but the two of page-layout plug-ins.
Result<std::vector<std::string>> marketPlacePluginIds() {
    using Special = KivoExtensionSpecialType;
    return ExtensionQueries::getInstalledPluginIdsBySourceAndType({kSourceMarketPlace},
                                                                  {ExtensionType::Fenn, ExtensionType::Hylo},
                                                                  {Special::Ordinary, Special::Fenn, Special::Hybrid});
}

}  // namespace

KivoStatus KivoGetCountOfExtensions(unsigned long* count) {
    return Export(__func__).require(count).run([&] {
        std::vector<ExtIdDbInfo> handles;
        const auto status = database().getAllextensionIds(handles);
        return returnCount(status, handles.size(), *count);
    });
}

KivoStatus KivoGetExtensions(unsigned long capacity, KivoExtensionMetaData* records) {
    return Export(__func__).require(records).run([&] {
        std::vector<ExtIdDbInfo> handles;
        if (const auto status = database().getAllextensionIds(handles); status < 0)
            return status;
        if (handles.size() > capacity)
            return kErrBufferTooSmall;
        for (const auto handle : handles) {
            if (const auto status = fillRecord(handle, *records++); status < 0)
                return status;
        }
        return kSuccess;
    });
}

KivoStatus KivoGetExtensionMetadataStruct(ExtIdDbInfo handle, KivoExtensionMetaData* record) {
    return Export(__func__).require(record).run([&] { return fillRecord(handle, *record); });
}

KivoStatus KivoGetInstalledExtensionMetadata(char* json) {
    return Export(__func__).require(json).run([&] {
        std::vector<PluginInfo> list;
        auto status = ExtensionQueries::GetInstalledExtensionMetadata(/*isSystem=*/true, list);
        if (status >= 0 && (!context().m_isRunningAsRoot || database().isOpen(DbType::User)))
            status = ExtensionQueries::GetInstalledExtensionMetadata(/*isSystem=*/false, list);
        return status < 0 ? status : copyText(CUtility::getPluginInfoJson(list), json, kLongTextSize);
    });
}

KivoStatus KivoGetInstalledFilesCount(ExtIdDbInfo handle, unsigned long* count) {
    return exportCount(__func__, handle, &CKivoDBWrapper::getInstalledFilesCount, count);
}

KivoStatus KivoGetRequiredExtensionsCount(ExtIdDbInfo handle, unsigned long* count) {
    return exportCount(__func__, handle, &CKivoDBWrapper::getRequiredExtensionsCount, count);
}

KivoStatus KivoGetDependentExtensionsCount(ExtIdDbInfo handle, unsigned long* count) {
    return exportCount(__func__, handle, &CKivoDBWrapper::getDependentExtensionsCount, count);
}

KivoStatus KivoGetRequiredExtensionList(ExtIdDbInfo handle, unsigned long capacity, long* ids) {
    return exportIds(__func__, handle, &CKivoDBWrapper::getRequiredExtensions, capacity, ids);
}

KivoStatus KivoGetDependentExtensionList(ExtIdDbInfo handle, unsigned long capacity, long* ids) {
    return exportIds(__func__, handle, &CKivoDBWrapper::getDependentExtensions, capacity, ids);
}

KivoStatus KivoGetExtensionCountOfProduct(const char* specifier, unsigned long* count) {
    return Export(__func__).require(specifier, count).run([&] {
        int found = 0;
        const auto status = database().getExtensionCountbyProductName(specifier, found);
        return returnCount(status, found, *count);
    });
}

KivoStatus KivoGetExtensionsListOfProduct(const char* specifier, unsigned long capacity, ExtIdDbInfo* handles) {
    return Export(__func__).require(specifier, handles).run([&] {
        std::vector<ExtIdDbInfo> found;
        const auto status = database().getExtensionHandlesByProductName(specifier, found);
        return status < 0 ? status : copyHandles(found, handles, capacity);
    });
}

KivoStatus KivoGetExtensionCountByProductSpecifier(const char* specifier, unsigned long* count) {
    return Export(__func__).require(specifier, count).run([&] {
        if (context().m_isRunningAsRoot)
            manager().userSession().setUpForExtensionListing();
        unsigned long found = 0;
        const auto status = database().getExtensionCountbyProductSpecifier(specifier, context().m_userDBUser.id,
                                                                           context().m_systemDBUser.id, found);
        return returnCount(status, found, *count);
    });
}

KivoStatus KivoGetExtensionListByProductSpecifier(const char* specifier, unsigned long capacity, ExtIdDbInfo* handles) {
    return Export(__func__).require(specifier, handles).run([&] {
        std::vector<ExtIdDbInfo> found;
        const auto status = database().getExtensionListbyProductSpecifier(specifier, context().m_userDBUser.id,
                                                                          context().m_systemDBUser.id, found);
        return status < 0 ? logFailure(status, "ERROR CODE : %d") : copyHandles(found, handles, capacity);
    });
}

KivoStatus KivoIsEULAUpdated(const char* packagePath, ExtIdDbInfo handle, bool* isUpdated) {
    return Export(__func__).require(packagePath, isUpdated).run([&] {
        database().setExtensionDBSession(handle.isSystem);
        const auto answer = InstallRoad::validateEULAUpdated(packagePath, handle.extID);
        *isUpdated = answer.value;
        return answer.status;
    });
}

KivoStatus KivoGetHostInfoForExtensions(const char* pluginId, const char* version, Kivo_HostInfo* info) {
    return Export(__func__).require(pluginId, version, info).run([&] {
        return ExtensionQueries::getHostInfoForExtension(pluginId, version, *info);
    });
}

KivoStatus KivoGetInstalledPluginsCountForSovan(unsigned long* count) {
    return Export(__func__).announce("KivoGetInstalledPluginsCountForSovan is called from MORO").run([&] {
        if (!count)
            return logAndReturn(kErrMissingArgument,
                                "KivoGetInstalledPluginsCountForSovan failed: pluginsCount is passed NULL");
        const auto found = marketPlacePluginIds();
        return returnCount(found.status, found.value.size(), *count);
    });
}

KivoStatus KivoGetInstalledPluginIdsForSovan(unsigned long* count, char** ids) {
    return Export(__func__).announce("KivoGetInstalledPluginIdsForSovan is called from MORO").require(count).run([&] {
        const auto [status, found] = marketPlacePluginIds();
        if (status < 0)
            return status;
        if (std::exchange(*count, found.size()) < found.size())
            return kErrBufferTooSmall;
        if (!found.empty() && (!ids || std::count(ids, ids + found.size(), nullptr) > 0))
            return kErrMissingArgument;
        for (const auto& id : found)
            fillField({*ids++, kPluginIdSize}, id);
        return kSuccess;
    });
}

// Writes the JSON list from which a host learns its Hylo plug-ins, their states and their folders.
#include "analytics/KivoAnalytics.h"
#include "brindle/JsonEncode.h"
#include "database/KivoDBWrapper.h"
#include "files/FileUtils.h"
#include "files/HyloUtils.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/text/Paths.h"
#include "foundation/text/StringUtil.h"
#include "platform/System.h"
#include "products/Product.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {
namespace {

using brindle::serialize::JsonValue;
using utils::CStringUtil::toLower;

namespace CFileUtils = utils::CFileUtils;

// Hosts of the common folder that have one host code read one file.
std::vector<int> idsOfReaders(const CProduct& product, const std::string& hostCode) {
    std::vector ids{product.m_id};
    if (!product.doesSupportCommonHylo())
        return ids;
    for (const auto& other : catalogue().m_productList) {
        if (other->m_id != product.m_id && other->doesSupportCommonHylo() &&
            other->m_tokenMgr.getHyloHostCode() == hostCode)
            ids.push_back(other->m_id);
    }
    return ids;
}

void removeInvalidRecords(const std::vector<ExtIdDbInfo>& handles) {
    if (handles.empty())
        return;
    logError("CProduct::createPluginsInfoFileContent: Invalid product entry found while creating plugin Info file, "
             "removing them!");
    for (const auto& handle : handles) {
        database().setExtensionDBSession(handle.isSystem);
        if (database().removeExtension(handle.extID) < 0) {
            logError("CProduct::createPluginsInfoFileContent: Failed to remove invalid entry for extId = %d!",
                     handle.extID);
        }
    }
}

std::string placeholderOf(const CMoroPlugin& plugin) {
    const bool isHybrid = plugin.m_specialType == KivoExtensionSpecialType::Hybrid;
    return utils::CHyloUtils::getInstallFolderPathWithPlaceholder(plugin.m_isSystemPlugin, isHybrid);
}

JsonValue entryOf(const CMoroPlugin& plugin, bool isInCommonFolder) {
    JsonValue::Map entry{{"pluginId", plugin.m_pluginId.empty() ? plugin.m_name : plugin.m_pluginId},
                         {"name", plugin.m_name},
                         {"versionString", plugin.m_version},
                         {"status", toLower(CUtility::getExtensionStateString(plugin.m_state))},
                         {"type", toLower(CUtility::getExtensionTypeString(plugin.m_extType))},
                         {"hostMinVersion", plugin.m_hostMinVersion},
                         {"path", isInCommonFolder ? placeholderOf(plugin) + plugin.m_path : plugin.m_path}};
    if (!plugin.m_hostMaxVersion.empty())
        entry.emplace("hostMaxVersion", plugin.m_hostMaxVersion);
    return entry;
}

MoroStatus updateFileWithContent(const std::string& pathWithoutEnding, const std::string& content, bool perMachine) {
    const auto temporary = pathWithoutEnding + "_temp.json";
    const auto file = pathWithoutEnding + ".json";
    if (const auto status = CFileUtils::writeContentToFile(temporary, content); status < 0)
        return {logFailure(status, "CProduct::updateFileWithContent: writeContentToFile() failed, status is %d!")};

    platform::checkpoint("plugins-info-renaming");
    const auto rename = perMachine ? CFileUtils::renameFileWithElevationWrapper : CFileUtils::renameFile;
    auto result = rename(temporary, file);
    if (result.failed()) {
        logError("CProduct::updateFileWithContent: renaming of plugins info file failed with status = %d!, "
                 "subErrorCode = %d",
                 result.status, result.subStatus);
    } else {
        logInfo("CProduct::updateFileWithContent: plugins info file %s is updated", file.c_str());
    }
    return result;
}

}  // namespace

Result<std::string> CProduct::createPluginsInfoFilePath(bool perMachine) const {
    const auto hostCode = m_tokenMgr.getHyloHostCode();
    if (CUtility::hasDotDotComponent(hostCode)) {
        logError("CProduct::createPluginsInfoFilePath: invalid host code \"%s\"!", hostCode.c_str());
        return {kErrInvalidPath};
    }
    const auto [status, folder] = getPluginsInfoPath(perMachine);
    if (status < 0)
        return {logFailure(status, "CProduct::createPluginsInfoFilePath: getPluginsInfoPath() failed, status = %d!")};

    logInfo("Plugins info file path %s", folder.c_str());
    if (const auto made = CFileUtils::createDirectories(folder); made < 0) {
        logError("CProduct::createPluginsInfoFilePath: createDirectories() failed, status = %d!", made);
        return {made, folder};
    }
    return {kSuccess, folder + '/' + hostCode};
}

std::pair<MoroStatus, std::string> CProduct::createPluginsInfoFileContent(ExtIdDbInfo leavingOut) const {
    const auto hostCode = m_tokenMgr.getHyloHostCode();
    std::vector<CMoroPlugin> plugins;
    bool isAnySkipped = false;
    std::vector<ExtIdDbInfo> invalid;
    const auto status = database().fetchInstalledPlugins(idsOfReaders(*this, hostCode), hostCode, plugins, isAnySkipped,
                                                         invalid, leavingOut);
    if (status < 0) {
        logError("CProduct::createPluginsInfoFileContent: fetchInstalledPlugins() failed!");
        return {{status}, ""};
    }
    removeInvalidRecords(invalid);

    const bool isInCommonFolder = doesSupportCommonHylo();
    JsonValue::List entries;
    for (const auto& plugin : plugins) {
        if (plugin.m_state != ExtensionState::DisabledUninstall)
            entries.push_back(entryOf(plugin, isInCommonFolder));
    }
    if (entries.empty())
        logDebug("CProduct::createPluginsInfoFileContent: Plugins list is empty for %s", getSAPCode().c_str());

    std::string content;
    JsonEncode(JsonValue(JsonValue::Map{{"plugins", std::move(entries)}}), content);
    logInfo("CProduct::createPluginsInfoFileContent: content is created for %s", m_specifier.c_str());
    return {MoroStatus{status, isAnySkipped ? kErrPluginRecordSkipped : 0}, std::move(content)};
}

MoroStatus CProduct::updatePluginsInfoFile(bool perMachine, ExtIdDbInfo leavingOut) const {
    const std::string where = "CProduct::updatePluginsInfoFile: ";
    const auto path = createPluginsInfoFilePath(perMachine);
    if (path.failed())
        return {path.status, 0, where + "createPluginsInfoFilePath() failed!"};

    const auto [listed, content] = createPluginsInfoFileContent(leavingOut);
    if (listed.failed())
        return {listed.status, listed.subStatus, where + "createPluginsInfoFileContent() failed!"};

    if (const auto written = updateFileWithContent(path.value, content, perMachine); written.failed()) {
        return {written.status, listed.subStatus,
                where + "updateFileWithContent() failed with errorCode = " + std::to_string(written.subStatus)};
    }
    return listed;
}

KivoStatus CProduct::updatePluginsInfoFileWrapper(UpdatePluginsInfoFileReason reason, bool perMachine,
                                                  ExtIdDbInfo leavingOut) const {
    KivoAnalytics::sendPluginsInfoFileInitEvent(m_specifier, context().m_sessionId, reason);
    const auto result = updatePluginsInfoFile(perMachine, leavingOut);
    if (!result.message.empty())
        logError("%s", result.message.c_str());
    KivoAnalytics::sendPluginsInfoFileCompleteEvent(m_specifier, result, context().m_sessionId, reason);
    return result.status;
}

}  // namespace CORVANE_KIVO

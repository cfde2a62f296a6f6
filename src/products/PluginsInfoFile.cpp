// Writes the JSON list from which a host learns its Hylo plug-ins, their states and their folders.
#include <sys/stat.h>

#include <atomic>

#include "analytics/KivoAnalytics.h"
#include "brindle/JsonEncode.h"
#include "database/KivoDBWrapper.h"
#include "files/FileUtils.h"
#include "files/HyloUtils.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/text/Paths.h"
#include "foundation/text/StringUtil.h"
#include "platform/PathWalk.h"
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

// A test stops a call before or after any one of the renames of its process: "plugins-info-renamed-2" follows the
// second.
void numberedCheckpoint(const char* point, int number) {
    platform::checkpoint((std::string(point) + '-' + std::to_string(number)).c_str());
}

MoroStatus updateFileWithContent(const std::string& pathWithoutEnding, const std::string& content, bool perMachine) {
    static std::atomic<int> renames = 0;
    const auto temporary = pathWithoutEnding + "_temp.json";
    const auto file = pathWithoutEnding + ".json";
    if (const auto status = CFileUtils::writeContentToFile(temporary, content); status < 0)
        return {logFailure(status, "CProduct::updateFileWithContent: writeContentToFile() failed, status is %d!")};

    const int number = ++renames;
    platform::checkpoint("plugins-info-renaming");
    numberedCheckpoint("plugins-info-renaming", number);
    const auto rename = perMachine ? CFileUtils::renameFileWithElevationWrapper : CFileUtils::renameFile;
    auto result = rename(temporary, file);
    numberedCheckpoint("plugins-info-renamed", number);
    if (result.failed()) {
        logError("CProduct::updateFileWithContent: renaming of plugins info file failed with status = %d!, "
                 "subErrorCode = %d",
                 result.status, result.subStatus);
    } else {
        logInfo("CProduct::updateFileWithContent: plugins info file %s is updated", file.c_str());
    }
    return result;
}

struct Listing {
    MoroStatus status;
    std::string content;
    std::vector<ExtIdDbInfo> invalid;  // records without a path
};

Listing listingOf(const CProduct& product, ExtIdDbInfo leavingOut) {
    const auto hostCode = product.m_tokenMgr.getHyloHostCode();
    std::vector<CMoroPlugin> plugins;
    bool isAnySkipped = false;
    Listing listing;
    const auto status = database().fetchInstalledPlugins(idsOfReaders(product, hostCode), hostCode, plugins,
                                                         isAnySkipped, listing.invalid, leavingOut);
    if (status < 0) {
        logError("CProduct::createPluginsInfoFileContent: fetchInstalledPlugins() failed!");
        listing.status = {status};
        return listing;
    }

    const bool isInCommonFolder = product.doesSupportCommonHylo();
    JsonValue::List entries;
    for (const auto& plugin : plugins) {
        if (plugin.m_state != ExtensionState::DisabledUninstall)
            entries.push_back(entryOf(plugin, isInCommonFolder));
    }
    if (entries.empty())
        logDebug("CProduct::createPluginsInfoFileContent: Plugins list is empty for %s", product.getSAPCode().c_str());

    JsonEncode(JsonValue(JsonValue::Map{{"plugins", std::move(entries)}}), listing.content);
    listing.status = {status, isAnySkipped ? kErrPluginRecordSkipped : 0};
    return listing;
}

const std::string& emptyListing() {
    static const auto content = [] {
        std::string text;
        JsonEncode(JsonValue(JsonValue::Map{{"plugins", JsonValue::List{}}}), text);
        return text;
    }();
    return content;
}

enum class Comparison { Agrees, Differs, Unusable };

// A missing file says that there is no plug-in; a temporary file beside it is what a write cut short left, which the
// next write takes along. Where something other than a file stands at its name no write can mend it. The look leaves
// no return data, which is the call's own.
Comparison compare(const std::string& folder, const std::string& file, const std::string& content) {
    platform::removeDraftsOfEndedProcesses(folder);
    const auto placeOf = [](const std::string& path) {
        auto place = platform::Place::reach(path);
        return place && platform::factsOf(*place) ? std::move(place) : std::nullopt;
    };
    const auto list = placeOf(file + ".json");
    if (list && !S_ISREG(platform::factsOf(*list)->st_mode))
        return Comparison::Unusable;
    if (placeOf(file + "_temp.json"))
        return Comparison::Differs;
    if (!list)
        return content == emptyListing() ? Comparison::Agrees : Comparison::Differs;
    const auto current = platform::readFile(*list);
    return current && *current == content ? Comparison::Agrees : Comparison::Differs;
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
    auto listing = listingOf(*this, leavingOut);
    if (listing.status.failed())
        return {listing.status, ""};
    removeInvalidRecords(listing.invalid);
    logInfo("CProduct::createPluginsInfoFileContent: content is created for %s", m_specifier.c_str());
    return {listing.status, std::move(listing.content)};
}

MoroStatus CProduct::updatePluginsInfoFile(bool perMachine, ExtIdDbInfo leavingOut) const {
    const std::string where = "CProduct::updatePluginsInfoFile: ";
    const auto path = createPluginsInfoFilePath(perMachine);
    if (path.failed())
        return {path.status, 0, where + "createPluginsInfoFilePath() failed!"};

    const auto [listed, content] = createPluginsInfoFileContent(leavingOut);
    if (listed.failed())
        return {listed.status, listed.subStatus, where + "createPluginsInfoFileContent() failed!"};
    // What an ended write of this file left beside it goes with the next one.
    platform::removeDraftsOfEndedProcesses(path.value.substr(0, path.value.rfind('/')));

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

Result<bool> CProduct::reconcilePluginsInfoFile(UpdatePluginsInfoFileReason reason, bool perMachine) const {
    const auto hostCode = m_tokenMgr.getHyloHostCode();
    const auto [found, folder] = getPluginsInfoPath(perMachine);
    if (found < 0 || CUtility::hasDotDotComponent(hostCode))
        return {found < 0 ? found : kErrInvalidPath, false};
    // Only a rewrite may drop the records that it finds broken.
    const auto listing = listingOf(*this, kEmptyHandle);
    if (listing.status.failed())
        return {listing.status.status, false};
    const auto comparison = compare(folder, folder + '/' + hostCode, listing.content);
    if (comparison == Comparison::Unusable)
        return {kErrFolderInPlaceOfFile, false};
    if (comparison == Comparison::Agrees)
        return {kSuccess, false};
    logInfo("CProduct::reconcilePluginsInfoFile: the file of %s is out of step with the records, rewriting it",
            m_specifier.c_str());
    return {updatePluginsInfoFileWrapper(reason, perMachine), true};
}

}  // namespace CORVANE_KIVO

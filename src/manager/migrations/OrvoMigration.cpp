/*
 * Records the plug-ins from an Orvo host's folder in the database, then carries over which of them
 * the host had disabled. migrateOrvoExtensions finds the product, asks it whether a migration is
 * due, and lets recordPlugins fill the database before keepDisabledStates runs. That order is
 * needed because disablePlugin looks up the handle of each listed id in the database. A missing or
 * unreadable list leaves the recorded plug-ins as they are and still counts as success.
 */
#include "manager/migrations/OrvoMigration.h"

#include <optional>
#include <sstream>

#include "analytics/DatabaseEvents.h"
#include "brindle/JsonDecode.h"
#include "database/KivoDBWrapper.h"
#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/PlatformUtils.h"
#include "foundation/text/Versions.h"
#include "manager/ExtensionManager.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO::OrvoMigration {
namespace {

using brindle::serialize::JsonValue;

constexpr char kDisabledListName[] = ".pluginsDisabledList.json";
constexpr auto kReason = UpdatePluginsInfoFileReason::OrvoMigration;

// The host may have been installed since the list was built.
std::shared_ptr<CProduct> findProduct(const std::string& specifier) {
    if (auto product = catalogue().getProductbySpecifier(specifier))
        return product;
    // A failed refresh is logged, and the second lookup is made all the same. The result is null
    // when the product is still unknown.
    if (const auto status = manager().productSync().refreshProductList(); status < 0)
        logFailure(status, "migrateOrvoExtensions: refreshProductList() failed, status is %d!");
    return catalogue().getProductbySpecifier(specifier);
}

KivoStatus recordPlugins(const CProduct& product, MigrationTrigger trigger) {
    const auto status = product.updateDBFromFolderForProduct(false, kReason, true, trigger);
    if (status >= 0)
        return status;
    logError("migrateOrvoExtensions: updateDBFromFolderForProduct() failed for host app %s, status is %d!",
             product.m_specifier.c_str(), status);
    // For a product with forced migration the failure is reported as an event and turned into
    // success. The caller then sets the state to Migrated and goes on to the disabled list.
    if (!product.forceMigrationEnabled())
        return status;
    logInfo("migrateOrvoExtensions: force migration enabled for host app %s", product.m_specifier.c_str());
    migrateHyloPluginAnalytics(DbType::User, "forceMigration", trigger, 0, kSuccess);
    return kSuccess;
}

// Yields nothing for a file that is missing, empty or not valid JSON. The causes are logged apart,
// and the caller treats them alike.
std::optional<JsonValue> readDisabledList(const std::string& path) {
    if (CFileOperation::exist(path) < 0) {
        logError("CProduct::migrateOrvoExtensions: preferences file doesnt exist at path %s!", path.c_str());
        return std::nullopt;
    }
    std::istringstream content(utils::CFileUtils::fileNameToContent(path));
    // Checked before parsing, so that an empty file is logged as such and not as a parse error.
    if (content.view().empty()) {
        logError("CProduct::migrateOrvoExtensions: json file is empty");
        return std::nullopt;
    }
    JsonValue list;
    if (brindle::serialize::JsonParseError error; !JsonDecode(list, content, error)) {
        logError("CProduct::migrateOrvoExtensions: Unable to parse json, error %s", error.message.c_str());
        return std::nullopt;
    }
    return list;
}

void disablePlugin(const std::string& pluginId) {
    ExtIdDbInfo handle = kEmptyHandle;
    if (const auto status = database().getExtensionHandleByPavoId(pluginId, handle); status < 0)
        return logError(
            "CProduct::migrateOrvoExtensions: disable for plugins id %s failed during lookup with status = %d!",
            pluginId.c_str(), status);
    // The state has to be written where the handle belongs, so the session follows the handle. It
    // stays switched after the return, and keepDisabledStates sets it back.
    database().setExtensionDBSession(handle.isSystem);
    if (const auto status = database().setExtensionStateByExtIdDbInfo(handle, ExtensionState::Disabled); status < 0)
        logError("CProduct::migrateOrvoExtensions: disable for plugins id %s failed with status = %d!",
                 pluginId.c_str(), status);
}

void disableListedPlugins(JsonValue& list) {
    // The try block spans the whole loop, so a type mismatch ends it at that entry. Ids before it
    // stay disabled and those after it are not reached. An id that merely fails to be disabled is
    // logged by disablePlugin and does not stop the loop.
    try {
        for (const auto& pluginId : list["plugins"].GetList())
            disablePlugin(pluginId.GetString());
    } catch (const brindle::serialize::MismatchedType&) {
        logInfo("CProduct::migrateOrvoExtensions: no disabled plugins entry / Failed to parse preferences file for "
                "disabled plugins, Last error: %s",
                utils::CPlatformUtils::GetLastSystemApiErrorString().c_str());
    }
}

KivoStatus keepDisabledStates(const CProduct& product) {
    logInfo("CProduct::migrateOrvoExtensions: migrating disabled plugins state for installed extensions!");
    // The list lies directly in the product's extension folder: a folder /p/ext gives
    // /p/ext/.pluginsDisabledList.json.
    auto list = readDisabledList(product.createExtensionFolderPath(false).value + '/' + kDisabledListName);
    if (!list)
        return kSuccess;
    disableListedPlugins(*list);

    // disablePlugin may have left the session on the system database, and the info file below is
    // written for the user's plug-ins.
    database().setExtensionDBSession(false);
    const auto status = product.updatePluginsInfoFileWrapper(kReason, false);
    if (status < 0)
        logError("migrateOrvoExtensions: updatePluginsInfoFile() failed for host app %s, status is %d!",
                 product.m_specifier.c_str(), status);
    return status;
}

}  // namespace

KivoStatus migrateOrvoExtensions(const std::string& sapCode, const std::string& version, MigrationTrigger trigger,
                                 const std::string& sessionId, KivoMigratedState& state) {
    // Written before the first return, so that the early exits below leave a defined value.
    state = KivoMigratedState::NotMigrated;
    context().m_sessionId = sessionId;
    const auto [invalid, specifier] = CUtility::getProductSpecifier(sapCode, version);
    // An invalid code or version ends the call with the status of that check, before the catalogue
    // is searched.
    if (invalid < 0)
        return invalid;
    const auto product = findProduct(specifier);
    if (!product) {
        logInfo("migrateOrvoExtensions: getProductbySpecifier() failed for host app %s!", specifier.c_str());
        return kErrLibraryTooOld;
    }
    if (!product->isOrvoPluginMigrationRequired()) {
        logInfo("migrateOrvoExtensions: isOrvoPluginMigrationRequired() is not required for host app %s!",
                specifier.c_str());
        return kErrLibraryTooOld;
    }
    // Differs from the check above: here the host does take part in the migration but has no first
    // phase left to do, so the answer is Migrated with success, and the disabled list is not read
    // again.
    if (!product->isPhase1PluginMigrationRequired()) {
        logInfo("migrateOrvoExtensions: isPhase1PluginMigrationRequired() is not required for host app %s!",
                specifier.c_str());
        state = KivoMigratedState::Migrated;
        return kSuccess;
    }

    const auto status = recordPlugins(*product, trigger);
    // The state follows the recording alone. When keepDisabledStates fails afterwards, its status
    // is returned while the state stays Migrated.
    state = status < 0 ? KivoMigratedState::Failed : KivoMigratedState::Migrated;
    return status < 0 ? status : keepDisabledStates(*product);
}

}  // namespace CORVANE_KIVO::OrvoMigration

/*
 * Installs Hylo plug-ins into a common folder, one folder to a plug-in version, and keeps the
 * supporting products' plug-in lists in step. Validation compares the package with the recorded
 * installation and leaves the record's id in m_extId, which the retiring of an earlier version
 * then reads. m_destType selects the user's or the machine's common folder for every path built
 * here. m_supportedProducts has to be filled before validation and before the lists are rewritten,
 * as both fail on an empty one. Running as root changes the course: the destination is the
 * machine, the same version is refused as already installed, and earlier versions are cleared
 * away.
 */
#include "extensions/Hylo/HyloExtension.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "brindle/JsonEncode.h"
#include "database/KivoDBWrapper.h"
#include "files/Entries.h"
#include "files/FileOperation.h"
#include "files/FilePlacement.h"
#include "files/FileUtils.h"
#include "files/HyloUtils.h"
#include "foundation/LibraryContext.h"
#include "foundation/Locations.h"
#include "foundation/Log.h"
#include "foundation/text/Paths.h"
#include "foundation/text/Versions.h"
#include "integrity/HashManager.h"
#include "integrity/HashValidator.h"
#include "platform/FileSystem.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {
namespace {

using brindle::serialize::JsonValue;

constexpr char kPluginFolderNotFound[] = "HYLO plugin Folder not found";

// Gives "<corvane folder>/<common plug-in folder>/<folderName>", or passes a failed lookup's
// status on with no path. The name is joined unchecked, so getPluginInstallPathWrapper tests it
// beforehand.
Result<std::string> inCommonFolder(const Result<std::string>& corvaneFolder, const std::string& folderName) {
    if (corvaneFolder.failed())
        return {corvaneFolder.status};
    return {kSuccess, corvaneFolder.value + '/' + kHyloCommonPluginFolder + '/' + folderName};
}

}  // namespace

// A package starts out for the user, and root turns it into one for the machine. The constructor
// from a record below sets no destination of its own.
CHyloExtension::CHyloExtension(CExtPavoInfo descriptor) : CExtensionBase(std::move(descriptor), ExtensionType::Hylo) {
    m_destType = KivoExtensionDestType::User;
    if (context().m_isRunningAsRoot)
        markAsSystemExtension();
}

CHyloExtension::CHyloExtension(RecordedExtension record) : CExtensionBase(std::move(record), ExtensionType::Hylo) {}

// The two members belong together: m_destType picks the folder, while validateUpdate selects the
// database by m_isSystem. Changing one alone would let files and records part ways.
void CHyloExtension::markAsSystemExtension() {
    m_isSystem = true;
    m_destType = KivoExtensionDestType::Machine;
}

MoroStatus CHyloExtension::install(const InstallRequest& request, UpdateInfo& info) {
    const auto [status, pluginFolder] = utils::CHyloUtils::findHyloPluginFolder(request.unzippedFolder);
    if (status < 0)
        return {logAndReturn(kErrPluginFolderNotFound, kPluginFolderNotFound), 0, kPluginFolderNotFound};

    // The package may reach the folder through a link, and a copy of that would lead nowhere.
    auto forFolder = request;
    // The change is made on a copy, so the caller's request keeps the folder the package was
    // unpacked to.
    forFolder.unzippedFolder = platform::targetOf(pluginFolder);
    auto result = CExtensionBase::install(forFolder, info);
    // Root finishes an update, or one that a kill cut short when it installs the same version again.
    const bool isFinished = (!result.failed() && info.isUpdate) || result.status == kErrAlreadyInstalled;
    // The sweep comes after the base install and does not alter its result: a repeat of the same
    // version still returns kErrAlreadyInstalled, even when leftovers were removed.
    if (isFinished && context().m_isRunningAsRoot)
        removeUnrecordedVersions();
    return result;
}

// The checks run from the package outwards: signature if asked for, the base class's checks, host
// compatibility, and last the comparison with what is installed. The first failure ends the run.
MoroStatus CHyloExtension::validateExtension(const InstallRequest& request, UpdateInfo& info, bool& isNew) {
    const auto failed = [](const char* step, const MoroStatus& result) {
        logError("CHyloExtension::validateExtension: %s() failed, status = %d!", step, result.status);
        return result;
    };
    logTrace("CHyloExtension::validateExtension");
    if (request.checksSignature) {
        if (const auto result = validateSignature(request.unzippedFolder); result.failed())
            return failed("validateSignature", result);
    }
    if (const auto result = CExtensionBase::validateExtension(request, info, isNew); result.failed())
        return failed("validateExtension", result);
    // This must precede validateUpdate, which names the first supported product in its log and
    // would otherwise call front() on an empty list.
    if (m_supportedProducts.empty())
        return {kErrNoSupportedProduct};
    if (const auto result = validateHostPluginCompatibility(); result.failed())
        return failed("validateHostCompatibility", result);

    // Set once the package itself has passed. A refusal by validateUpdate, for a downgrade say,
    // leaves it true.
    m_forAllFlag.isValidated = true;
    const auto status = validateUpdate(info, isNew);
    if (status < 0) {
        logError("CHyloExtension::validateExtension: validateUpdate() failed for extension %s, status = %d!", name(),
                 status);
    }
    return {status};
}

bool CHyloExtension::supports(const CProduct& product, const CPavoProductInfo& requirement) {
    return product.doesSupportCommonHylo() && product.hostCodeMatch(requirement) && product.versionMatch(requirement);
}

// Appends the matching products requirement by requirement, so a product that meets two
// requirements is in the list twice. The loops over the list therefore remember which SAP codes
// they have handled.
KivoStatus CHyloExtension::searchAllSupportedProducts() {
    for (const auto& requirement : m_pavoInfo.m_products) {
        std::ranges::copy_if(catalogue().m_productList, std::back_inserter(m_supportedProducts),
                             [&](const auto& product) { return supports(*product, requirement); });
    }
    if (!m_supportedProducts.empty())
        return kSuccess;
    logError("CHyloExtension::searchAllSupportedProducts: extension %s is not supported by any installed  product with "
             "status %d!",
             name(), kErrNoSupportedProduct);
    return kErrNoSupportedProduct;
}

// Sorts the package into new, reinstall, update or refused. For an installed plug-in it also
// points m_extId, m_isSystem and the database session at the record that the later steps work on.
KivoStatus CHyloExtension::validateUpdate(UpdateInfo& info, bool& isNew) {
    auto handle = kEmptyHandle;
    auto state = ExtensionState::Unknown;
    std::string installedVersion;
    bool isInconsistent = false;
    const auto status =
        database().getExtensionInfoByPluginIdAndExtTypes(m_pavoInfo.m_id, {ExtensionType::Hylo}, m_forAllFlag.isForAll,
                                                         m_user.m_id, handle, state, installedVersion, isInconsistent);
    std::vector<int> userIds;
    // Asked even after a failed lookup: the test below takes a failure of either query, like the
    // state NotInstalled, as a new installation and not as an error.
    const auto usersStatus = database().getUserIdsByExtDbInfo(handle, userIds);
    if (status < 0 || usersStatus < 0 || state == ExtensionState::NotInstalled) {
        logTrace("CHyloExtension::validateUpdate:  extension %s is not installed for product %s, status = %d, "
                 "userIdFetchStatus = %d",
                 name(), m_supportedProducts.front()->m_name.c_str(), status, usersStatus);
        m_extId = kEmptyHandle.extID;
        isNew = true;
        return kSuccess;
    }

    logTrace("CHyloExtension::validateUpdate:  extension %s is already installed, it might be reinstall/update case...",
             name());
    // An update that a kill cut short left its record live beside the old one: a repeat goes on from the new one.
    database().setExtensionDBSession(handle.isSystem);
    if (std::vector<std::pair<ExtIdDbInfo, std::string>> live;
        database().getLivePluginRecords(m_pavoInfo.m_id, {ExtensionType::Hylo}, live) >= 0 && !live.empty())
        std::tie(handle, installedVersion) = live.front();
    // These follow the record chosen just above, not the one first looked up, so they must come
    // after the swap. The session is selected again for the same reason.
    m_extId = handle.extID;
    m_isSystem = handle.isSystem;
    database().setExtensionDBSession(m_isSystem);

    const auto userId = context().currentUser(dbTypeOf(m_forAllFlag.isForAll)).id;
    // Set for every installed plug-in, updates included; compareWithInstalled adds isUpdate on
    // top. A caller that wants a plain reinstall has to test both flags.
    info.isReinstall = true;
    // A mapping to kAllUsersId counts as the current user's own. The answer decides below whether
    // an older package is refused.
    info.isCurrentUserMapped = std::ranges::any_of(userIds, [&](int id) { return id == userId || id == kAllUsersId; });
    if (!info.isCurrentUserMapped)
        logTrace("CHyloExtension::validateUpdate: plugin is not installed for the current user %d", userId);
    return compareWithInstalled(installedVersion, info);
}

// With 1.1.0 installed, a package 1.2.0 is an update. With 1.2.0 installed, a package 1.1.0 is
// refused if the current user is mapped to the plug-in, and otherwise handled as an update. Equal
// versions are a reinstall, which root is denied. Needs isCurrentUserMapped to be set already.
KivoStatus CHyloExtension::compareWithInstalled(const std::string& installedVersion, UpdateInfo& info) const {
    const auto order = CUtility::compareVersion(m_pavoInfo.m_version, installedVersion);
    if (order > 0) {
        logTrace("CHyloExtension::validateUpdate:  it is updating extension %s case, extId is %d...", name(), m_extId);
        info.isUpdate = true;
        return kSuccess;
    }
    if (order < 0 && info.isCurrentUserMapped) {
        return logAndReturn(kErrDowngradeRefused,
                            "CHyloExtension::validateUpdate:  downgrading extension %s is not allowed!", name());
    }
    // Reached only when the current user is not mapped. There is no return here, so root goes on
    // to the refusal below, while a user's run ends in success with isUpdate set.
    if (order < 0) {
        logWarning("CHyloExtension::validateUpdate: downgrading extension %s version %s previously installed by other "
                   "machine user to version %s!",
                   name(), installedVersion.c_str(), m_pavoInfo.m_version.c_str());
        info.isUpdate = true;
    }

    if (context().m_isRunningAsRoot) {
        logError("CHyloExtension::validateUpdate:  reinstall extension %s is not allowed in valk or in elevation, "
                 "extId is %d...",
                 name(), m_extId);
        // install() reads this status as a sign that an earlier run may have been cut short, and
        // then sweeps up unrecorded versions.
        return kErrAlreadyInstalled;
    }
    logTrace("CHyloExtension::validateUpdate:  it is reinstall extension %s case, extId is %d which is mapped for the "
             "current user = %d...",
             name(), m_extId, info.isCurrentUserMapped);
    return kSuccess;
}

KivoStatus CHyloExtension::copyTargetFilesForInstall(const std::string& pluginFolder, const Progress&, CopyFlags flags,
                                                     DestFiles& files) {
    // Outside a migration the plug-in is taken to the copy step wherever it lies.
    const bool stays = flags.isMigration && staysWhereFound(pluginFolder);
    // A single folder entry stands for the whole plug-in. Its destination is the name the folder
    // really has on disk: the found name if it stays, otherwise the name the copy will get. The
    // search below keeps a repeated call from listing it twice.
    CDestFileInfo folder;
    folder.m_source = m_pavoInfo.m_name + CUtility::getExtensionPackageTypeString(m_packageType);
    folder.m_destination = stays ? utils::CFileUtils::getFileName(pluginFolder) : ownFolderName();
    folder.m_fileType = KivoContentFileType::HyloFolder;
    folder.m_isFolder = true;
    if (std::ranges::find(files, folder) == files.end())
        files.push_back(std::move(folder));

    if (stays) {
        logTrace("CHyloExtension::copyTargetFilesForInstall: no need to copy file for extension %s...", name());
        return kSuccess;
    }
    if (const auto status = copyPluginFilesWrapper(pluginFolder); status < 0)
        return logFailure(status, "CHyloExtension::copyTargetFilesForInstall: copyPluginFiles() failed, status = %d!");
    // Retiring waits for the copy to succeed, so a failed copy leaves the earlier version's row
    // untouched.
    return flags.isUpdate && context().m_isRunningAsRoot ? retireEarlierVersion() : kSuccess;
}

// Root's update rewrites the installed record, so the earlier version's row goes with the new version's records, and
// its folder once they hold. A user's update leaves both to the earlier record, which retires once no host holds it.
KivoStatus CHyloExtension::retireEarlierVersion() {
    // Both lists are read before any row is retired, so a failed query changes nothing. m_extId
    // must still name the installed record here.
    DestFiles folders;
    if (const auto status = database().getInstalledFiles(m_extId, true, folders); status < 0)
        return logFailure(status, "CHyloExtension::retireEarlierVersion: getInstalledFiles() failed, status = %d!");
    SharedFiles shared;
    if (const auto status = database().getSharedFiles(m_extId, shared); status < 0)
        return logFailure(status, "CHyloExtension::retireEarlierVersion: getSharedFiles() failed, status = %d!");
    for (const auto& folder : folders) {
        // Updating from abc_1.1.0 to abc_1.2.0 retires the row of abc_1.1.0. A row with the new
        // version's own folder name is kept, and so is one whose file id is among the shared
        // mappings.
        if (folder.m_destination != ownFolderName() && !shared.mapped.contains(folder.m_fileId))
            retireRowOnUpdate(folder);
    }
    return kSuccess;
}

// The folders "<id>_<version>" of this plug-in that no record names: an earlier version whose row an update dropped,
// also where a kill came before its folder went. The plug-in's own folder is left to its records.
void CHyloExtension::removeUnrecordedVersions() const {
    const auto [status, ownPath] = getPluginInstallPathWrapper(ownFolderName());
    std::vector<ExtIdDbInfo> records;
    if (status < 0 || database().getPluginRecords(m_pavoInfo.m_id, {ExtensionType::Hylo}, records) < 0)
        return;
    // The new version's folder is named from the start, so it is spared even if no record lists
    // it.
    std::set<std::string> named{ownFolderName()};
    for (const auto& record : records) {
        DestFiles folders;
        // One unreadable record ends the sweep before anything is deleted. With an incomplete set,
        // a folder that a record does name would look like a leftover.
        if (database().getInstalledFiles(record.extID, true, folders) < 0)
            return;
        for (const auto& folder : folders)
            named.insert(folder.m_destination);
    }
    const auto prefix = m_pavoInfo.m_id + '_';
    const auto commonFolder = std::filesystem::path(ownPath).parent_path().string();
    for (const auto& path : utils::CFileUtils::getDirectoryFiles(commonFolder)) {
        const auto name = utils::CFileUtils::getFileName(path);
        // For the id abc the prefix is "abc_". The name abc_1.2.0 qualifies; "abc_" alone has no
        // version, and abc_pro_1.0 has letters after the prefix and may belong to another plug-in.
        const bool isVersionOfThis = name.starts_with(prefix) && name.size() > prefix.size() &&
                                     name.find_first_not_of("0123456789.", prefix.size()) == std::string::npos;
        if (isVersionOfThis && !named.contains(name)) {
            // A folder that cannot be deleted does not stop the loop. It stays unrecorded, so a
            // later sweep finds it again.
            if (const auto removed = CFileOperation::deleteFile(path); removed < 0)
                logError("CHyloExtension::removeUnrecordedVersions: \"%s\" stays, status = %d!", path.c_str(), removed);
        }
    }
}

// Only a plug-in of the machine that lies outside the common folder is copied there.
bool CHyloExtension::staysWhereFound(const std::string& pluginFolder) const {
    // For a user's plug-in the answer is true wherever the folder lies.
    if (m_destType != KivoExtensionDestType::Machine)
        return true;
    // The path is built from the folder's present name, not from ownFolderName(), so a plug-in in
    // the common folder under a different name still counts as in place. If no path can be built
    // the answer is false, and the copy step reports the error.
    const auto [status, installPath] = getPluginInstallPathWrapper(utils::CFileUtils::getFileName(pluginFolder));
    return status >= 0 && platform::placeOf(installPath) == platform::placeOf(pluginFolder);
}

KivoStatus CHyloExtension::copyPluginFilesWrapper(const std::string& pluginFolder) {
    const auto [status, installPath] = getPluginInstallPathWrapper(ownFolderName());
    if (status < 0) {
        return logAndReturn(status, "Failed to fetch common hylo Install path for plugin %s, status = %d!",
                            pluginFolder.c_str(), status);
    }
    // The source is already the destination, so there is nothing to copy. This has to come before
    // the overlap test, which would otherwise be given a folder and itself.
    if (platform::targetOf(pluginFolder) == platform::targetOf(installPath))
        return kSuccess;
    // Clearing up after such a copy would delete its source.
    if (platform::overlaps(pluginFolder, installPath)) {
        return logAndReturn(kErrCopyFailed, "CHyloExtension::copyPluginFilesWrapper: \"%s\" overlaps \"%s\"!",
                            pluginFolder.c_str(), installPath.c_str());
    }

    // What stands under the plug-in's name and is no folder is no plug-in: the folder cannot be made, and the item
    // goes so that the call can be repeated.
    if (const auto facts = examine(installPath); facts && !S_ISDIR(facts->st_mode)) {
        CFileOperation::deleteFileIfExist(installPath);
        return logAndReturn(kErrCreateFolderFailed, "CHyloExtension::copyPluginFilesWrapper: \"%s\" is not a folder!",
                            installPath.c_str());
    }

    const auto result = copyPluginFiles(pluginFolder, installPath);
    if (result.failed()) {
        if (!result.message.empty())
            logError("%s", result.message.c_str());
        // Within an install its rollback takes the copy back and puts back what it replaced.
        if (!m_placement.isOpen())
            CFileOperation::deleteFileIfExist(installPath);
    }
    return result.status;
}

MoroStatus CHyloExtension::copyPluginFiles(const std::string& source, const std::string& installFolder) {
    // Room is checked before the common folder is made, so a full disk is reported with nothing
    // yet created.
    if (const auto status = checkRoomFor({{source, installFolder}}); status < 0)
        return {status};
    const auto commonFolder = std::filesystem::path(installFolder).parent_path();
    if (const auto status = m_placement.makeDirectory(commonFolder); status < 0) {
        logError("CHyloExtension::copyPluginFilesHelper: makeDirectory() failed to create hylo folder \"%s\", status = "
                 "%d!",
                 commonFolder.c_str(), status);
        return {status};
    }
    // The copy goes through m_placement because copyPluginFilesWrapper leaves the clearing up to
    // its rollback while an install is open.
    if (const auto status = m_placement.place(source, installFolder); status < 0) {
        logError("CHyloExtension::copyPluginFilesHelper: copyFile() failed to copy \"%s\" to \"%s\", status = %d!",
                 source.c_str(), installFolder.c_str(), status);
        return {status};
    }
    logDebug("CHyloExtension::copyPluginFilesHelper: Files copied to common HYLO Location \"%s\"",
             installFolder.c_str());
    return {};
}

Result<std::string> CHyloExtension::getPluginInstallPath(const std::string& folderName) const {
    return inCommonFolder(utils::CFileUtils::getUserCorvaneFolderPath(), folderName);
}

Result<std::string> CHyloExtension::getPluginInstallPathWrapper(const std::string& folderName) const {
    // The name may come from a manifest, a record or a folder on disk. One that is not plain ends
    // here, before any path is made from it.
    if (!CUtility::isPlainName(folderName))
        return {kErrInvalidManifest};
    if (m_destType == KivoExtensionDestType::User)
        return getPluginInstallPath(folderName);
    return inCommonFolder(utils::CFileUtils::getSystemCorvaneFolderPath(), folderName);
}

// A removal rewrites the lists before its record goes, so they leave that record out.
KivoStatus CHyloExtension::updatePluginsInfoFileForProducts(UpdatePluginsInfoFileReason reason) {
    if (m_supportedProducts.empty())
        return kErrNoSupportedProduct;
    const auto leavingOut = reason == UpdatePluginsInfoFileReason::Uninstall ? getDBInfo() : kEmptyHandle;

    std::set<std::string> handled;
    for (const auto& product : m_supportedProducts) {
        const auto sapCode = product->getSAPCode();
        // Two products with the same SAP code get one update between them. The support test comes
        // first, so a product without common Hylo does not use up its code for a later one that
        // has it.
        if (!product->doesSupportCommonHylo() || !handled.insert(sapCode).second) {
            logTrace(
                "CHyloExtension::updatePluginsInfoFileForProducts: Updating installed plugins file is not required");
            continue;
        }
        const auto status =
            product->updatePluginsInfoFileWrapper(reason, m_destType == KivoExtensionDestType::Machine, leavingOut);
        if (status < 0) {
            logError("CHyloExtension::updatePluginsInfoFileForProducts: updatePluginsInfoFile failed for product %s",
                     sapCode.c_str());
            // The first failure ends the loop: lists already rewritten stay so, and the remaining
            // products are not reached.
            return status;
        }
    }
    return kSuccess;
}

// Unlike the update above, this is best effort: a product whose file cannot be reconciled is
// logged and the loop goes on, and an empty product list is no error.
void CHyloExtension::reconcilePluginsInfoFiles() const {
    std::set<std::string> handled;
    for (const auto& product : m_supportedProducts) {
        if (!product->doesSupportCommonHylo() || !handled.insert(product->getSAPCode()).second)
            continue;
        if (const auto compared = product->reconcilePluginsInfoFile(UpdatePluginsInfoFileReason::SetState,
                                                                    m_destType == KivoExtensionDestType::Machine);
            compared.failed())
            logError("CHyloExtension::reconcilePluginsInfoFiles: the file of %s stays as it is, status = %d!",
                     product->getSAPCode().c_str(), compared.status);
    }
}

KivoStatus CHyloExtension::getMetadataJson(const std::string& packagePath, std::string& json) {
    logDebug("CHyloExtension::getMetadataJson,  supportedProductList size is %zu", m_pavoInfo.m_products.size());
    JsonValue::List hosts;
    for (const auto& requirement : m_pavoInfo.m_products) {
        const auto [status, sapCodes] = catalogue().getSapCodeForHyloHost(requirement.m_name);
        // A host name that cannot be resolved fails the whole call, and json is left as the caller
        // passed it.
        if (status < 0)
            return status;
        // One requirement can stand for several products. A range from 10.0 to 11.0 whose name
        // resolves to two SAP codes gives two host entries with that same range.
        for (const auto& sapCode : sapCodes) {
            hosts.emplace_back(JsonValue::Map{{"SAPCode", sapCode},
                                              {"maxVersion", requirement.m_maxVersion},
                                              {"minVersion", requirement.m_minVersion}});
        }
    }

    JsonEncode(JsonValue(JsonValue::Map{{"host", hosts},
                                        {"id", m_pavoInfo.m_id},
                                        {"name", m_pavoInfo.m_name},
                                        {"path", packagePath},
                                        {"subType", CUtility::getSpecialTypeString(m_pavoInfo.m_specialType)},
                                        {"type", "hylo"},
                                        {"versionString", m_pavoInfo.m_version}}),
               json);
    return kSuccess;
}

// The lookup is keyed by id and version, so the hash asked for belongs to the version this object
// describes and not to another one installed beside it.
HashResponse CHyloExtension::getOriginalHash(HashManagerDelegate* hashManager) {
    return pluginHashFrom(hashManager, ServiceEnum::Network, m_pavoInfo.m_id, m_pavoInfo.m_version);
}

// The folder name is a parameter because a plug-in that stayed where it was found may not bear the
// name ownFolderName() gives. If no path can be built, nothing is hashed and the second value is
// -1.
std::pair<MoroStatus, int> CHyloExtension::validateAllFilesHash(const std::string& expectedHash,
                                                                const std::string& folderName) {
    const auto [status, installPath] = getPluginInstallPathWrapper(folderName);
    if (status < 0) {
        logError(
            "CHyloExtension::validateAllFilesHash, failed to fetch plugin install path for plugin %s, status is %d",
            folderName.c_str(), status);
        return {{status}, -1};
    }
    return utils::CHashValidator::validateAllFilesHash(expectedHash, installPath);
}

}  // namespace CORVANE_KIVO

#include "extensions/packages/InstallPlaces.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <unordered_set>

#include <Poco/String.h>

#include "foundation/LibraryContext.h"
#include "foundation/Locations.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/text/Paths.h"
#include "foundation/text/StringUtil.h"
#include "platform/Accounts.h"
#include "platform/PathWalk.h"
#include "platform/Root.h"
#include "privileged/HelperPlaces.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {
namespace {

using utils::CStringUtil::toLower;

// The form in which the folder is compared; a folder that has none counts for nothing.
std::string formOf(const std::string& folder) {
    return CUtility::oneFormOf(folder).value_or("");
}

// The folders and each folder above them, in lower case: what no record may name, nor hold.
void addWithHolders(std::unordered_set<std::string>& set, const std::vector<std::string>& folders) {
    for (const auto& folder : folders) {
        auto key = toLower(formOf(folder));
        while (!key.empty() && set.insert(key).second && key != "/")
            key = key.substr(0, std::max<std::size_t>(key.rfind('/'), 1));
    }
}

std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == path.npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// Each folder in the process's user's home stands for the same in each of the homes as well.
void addMoved(std::vector<std::string>& folders, const std::vector<std::string>& homes, bool areTokens = false) {
    const auto original = folders;
    for (const auto& home : homes) {
        if (home.empty())
            continue;
        for (auto folder : original) {
            CUtility::replaceUserHomeFolder(folder, home);
            folders.push_back(std::move(folder));
        }
        // The value of the home folder's token for that user, whichever user the process serves meanwhile.
        if (areTokens)
            folders.push_back(home);
    }
}

// The library's own folders on this machine: those of the machine, and those of the process's user, also in
// `otherHomes`. Each folder of the library's data lies in the folder that holds the database folder.
std::vector<std::string> ownFoldersOf(const std::vector<std::string>& otherHomes,
                                      std::vector<std::string>& storeFolders) {
    const auto& state = context();
    const auto logName = state.m_logFolderPath.substr(state.m_logFolderPath.rfind('/') + 1);
    std::vector<std::string> folders;
    for (const auto* databaseFolder : {&state.m_systemDBFolderPath, &state.m_userDBFolderPath}) {
        const auto configuration = parentOf(*databaseFolder);
        folders.push_back(configuration);
        if (!logName.empty() && !parentOf(configuration).empty())
            folders.push_back(parentOf(configuration) + '/' + logName);
    }
    folders.insert(folders.end(), {state.m_lumoConfigFolderPath, state.m_logFolderPath});
    storeFolders = {state.m_systemZentuStorePath, state.m_userZentuStorePath};

    for (auto* list : {&folders, &storeFolders})
        addMoved(*list, otherHomes);
    const auto library = utils::CFileUtils::getLibraryPath();
    folders.push_back(parentOf(library));
    if (!library.empty()) {
        folders.push_back(parentOf(
            std::filesystem::path(utils::CFileUtils::getLibraryResourcePath("x")).lexically_normal().native()));
    }
    for (auto* list : {&folders, &storeFolders}) {
        for (auto& folder : *list)
            folder = toLower(formOf(folder));
        std::erase_if(*list, [](const std::string& folder) { return folder.empty(); });
    }
    return folders;
}

// Those of the accounts, the process's own and `otherHomes`.
std::vector<std::string> allHomes(std::vector<std::string> homes) {
    homes.push_back(context().gethomeFolder());
    homes.push_back(platform::currentAccount().home);
    for (auto& account : platform::accounts())
        homes.push_back(std::move(account.home));
    std::erase_if(homes, [](const std::string& home) { return formOf(home).empty(); });
    return homes;
}

// A per-user extension writes in the homes that it serves, a machine-wide one outside every account's.
void keepForDestType(std::vector<std::string>& folders, const std::vector<std::string>& homes,
                     KivoExtensionDestType destType) {
    if (destType != KivoExtensionDestType::User && destType != KivoExtensionDestType::Machine)
        return;
    const bool wantsHomes = destType == KivoExtensionDestType::User;
    std::erase_if(folders, [&](const std::string& folder) {
        const bool isInHome = std::ranges::any_of(
            homes, [&](const std::string& home) { return utils::CFileUtils::homeHolds(home, folder); });
        return isInHome != wantsHomes;
    });
}

// Through the walk, which a removal finds holding the folder already.
bool isFolderAt(const std::string& path) {
    const auto place = platform::Place::reach(path);
    const auto facts = place ? platform::factsOf(*place) : std::nullopt;
    return facts && S_ISDIR(facts->st_mode);
}

void leaveStoredPathAlone(const char* caller, const CDestFileInfo& file, KivoStatus status, bool& hasSkipped) {
    logWarning("CExtensionBase::%s: stored path %s is left alone, status = %d!", caller, file.m_destination.c_str(),
               status);
    hasSkipped = true;
}

KivoStatus refuse(KivoStatus status, const char* reason, const std::string& path) {
    addReturnData(kReturnSourcePath, path);
    return logAndReturn(status, "CInstallPlaces::check: \"%s\" %s!", path.c_str(), reason);
}

}  // namespace

CInstallPlaces::CInstallPlaces(const Products& products, const std::vector<std::string>& otherHomes,
                               KivoExtensionDestType destType) {
    m_ownFolders = ownFoldersOf(otherHomes, m_ownStoreFolders);
    m_tokenFolders = context().m_tokenManager.values();
    const auto& known = catalogue();
    for (const auto* list :
         std::initializer_list<const Products*>{&products, &known.m_productList, &known.m_dbOnlyProductList}) {
        for (const auto& product : *list) {
            const auto folders = product->m_tokenMgr.getTokenFolders();
            m_tokenFolders.insert(m_tokenFolders.end(), folders.begin(), folders.end());
            if (auto folder = product->m_tokenMgr.getInstallFolder(); folder.starts_with('/'))
                m_installFolders.push_back(std::move(folder));
        }
    }
    m_storeFolders = {context().m_systemZentuStorePath, context().m_userZentuStorePath};
    for (auto* list : {&m_tokenFolders, &m_storeFolders, &m_installFolders}) {
        if (list != &m_installFolders)
            addMoved(*list, otherHomes, list == &m_tokenFolders);
        for (auto& folder : *list)
            folder = formOf(folder);
        std::erase_if(*list, [](const std::string& folder) { return folder.empty(); });
    }
    const auto homes = allHomes(otherHomes);
    using Folders = const std::vector<std::string>*;
    for (const auto* list :
         std::initializer_list<Folders>{&m_tokenFolders, &m_storeFolders, &m_ownFolders, &m_installFolders, &homes})
        addWithHolders(m_guardedHolders, *list);
    keepForDestType(m_tokenFolders, homes, destType);
    addWithHolders(m_tokenHolders, m_tokenFolders);
    for (auto& folder : m_installFolders)
        folder = toLower(folder);
}

std::string CInstallPlaces::tokenFolderOf(const std::string& path) const {
    const auto form = CUtility::oneFormOf(path);
    std::string deepest;
    for (const auto* folders : {&m_storeFolders, &m_tokenFolders}) {
        for (const auto& folder : *folders) {
            if (form && platform::isWithin(*form, folder) && folder.size() > deepest.size())
                deepest = folder;
        }
    }
    return deepest;
}

KivoStatus CInstallPlaces::checkStored(const std::string& path, bool isStoreItem, bool isInStore) const {
    const auto form = CUtility::oneFormOf(path);
    if (!form)
        return refuse(kErrInvalidDestination, "leaves the folder of its token", path);
    const std::string* deepest = nullptr;
    for (const auto* folders : {&m_storeFolders, &m_tokenFolders}) {
        for (const auto& folder : *folders) {
            if (platform::isWithin(*form, folder) && (!deepest || folder.size() > deepest->size()))
                deepest = &folder;
        }
        if (isInStore)
            break;
    }
    return deepest ? check(*deepest, path, isStoreItem, true)
                   : refuse(kErrInvalidDestination, "lies below no folder of a token", path);
}

bool CInstallPlaces::leavesAlone(const char* caller, const CDestFileInfo& file, bool& hasSkipped, Act act) const {
    const bool isInStore = act == Act::KeptPackage;
    const bool isMadeForFiles = file.m_isFolder && !isPanelOrPlugIn(file);
    const auto form = CUtility::oneFormOf(file.m_destination);
    // The folder of a token of the extension's, or one above it, is recorded when the library made it for the files in
    // it, yet no call acts on it.
    if (isMadeForFiles && form && m_tokenHolders.contains(toLower(*form))) {
        logTrace("CExtensionBase::%s: folder %s is the folder of a token, ignore it...", caller,
                 file.m_destination.c_str());
        return true;
    }
    const bool mayBeInStore = file.m_isZentuSpecific || isMadeForFiles;
    const auto status = checkStored(file.m_destination, mayBeInStore, isInStore);
    if (status >= 0 && act != Act::Restore && act != Act::RemoveFile && !file.m_isFolder && isFolderAt(*form)) {
        leaveFolderAlone(caller, file, hasSkipped);
        return true;
    }
    if (status >= 0)
        return false;
    leaveStoredPathAlone(caller, file, status, hasSkipped);
    return true;
}

void CInstallPlaces::leaveFolderAlone(const char* caller, const CDestFileInfo& file, bool& hasSkipped) {
    addReturnData(kReturnSourcePath, file.m_destination);
    leaveStoredPathAlone(caller, file, kErrNotAFile, hasSkipped);
}

// Each text is compared in the one form that the file operations reach; the return data keeps the path as it came.
KivoStatus CInstallPlaces::check(const std::string& tokenFolder, const std::string& path, bool isStoreItem,
                                 bool refusesLinks) const {
    const auto form = CUtility::oneFormOf(path);
    const auto folder = CUtility::oneFormOf(tokenFolder);
    if (!form || !folder || !platform::isWithin(*form, *folder))
        return refuse(kErrInvalidDestination, "leaves the folder of its token", path);
    // The file operations trim a path, so one that ends in a blank stands for an item that is not judged here.
    if (Poco::trimRight(path) != path)
        return refuse(kErrInvalidDestination, "ends in a blank", path);
    if (*form == *folder)
        return refuse(kErrInvalidDestination, "is the folder of its token itself", path);
    const auto key = toLower(*form);
    if (m_guardedHolders.contains(key))
        return refuse(kErrInvalidDestination,
                      "is or holds a folder of a token, of the library's store, of a product or a home", path);
    if (isLibrarys(key, isStoreItem))
        return refuse(kErrInvalidDestination, "lies in the library's own store", path);
    if (isProducts(key))
        return refuse(kErrInvalidDestination, "is a product's install folder or lies in its program", path);

    // The item itself may be a link, which is replaced or removed as a link; a folder missing on the way leaves
    // nothing to touch.
    if (refusesLinks && !platform::Place::reach(*folder, *form) && errno != ENOENT)
        return refuse(kErrSymbolicLink, "lies below a link", path);
    return kSuccess;
}

bool CInstallPlaces::isLibrarys(const std::string& key, bool isStoreItem) const {
    const auto holds = [&](const std::string& folder) { return platform::isWithin(key, folder); };
    return std::ranges::any_of(m_ownFolders, holds) || (!isStoreItem && std::ranges::any_of(m_ownStoreFolders, holds));
}

bool CInstallPlaces::isProducts(const std::string& key) const {
    return std::ranges::any_of(
        m_installFolders, [&](const std::string& folder) { return HelperPlaces::isProductsProgramKey(key, folder); });
}

}  // namespace CORVANE_KIVO

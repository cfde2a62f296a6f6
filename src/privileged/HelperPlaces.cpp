#include "privileged/HelperPlaces.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/User.h"
#include "foundation/text/Paths.h"
#include "foundation/text/StringUtil.h"
#include "platform/Accounts.h"
#include "platform/FolderCopy.h"
#include "platform/Folders.h"
#include "platform/PathWalk.h"
#include "platform/Root.h"

namespace CORVANE_KIVO::HelperPlaces {
namespace {

constexpr uid_t kSuperuser = 0;

// The components of an absolute path, or nothing when it is relative or holds "." or "..".
std::optional<std::vector<std::string>> componentsOf(const std::string& path) {
    if (!path.starts_with('/'))
        return std::nullopt;
    std::vector<std::string> components;
    for (size_t start = 1; start <= path.size();) {
        const auto end = std::min(path.find('/', start), path.size());
        auto component = path.substr(start, end - start);
        if (component == "." || component == "..")
            return std::nullopt;
        if (!component.empty())
            components.push_back(std::move(component));
        start = end + 1;
    }
    return components;
}

// What judging a path needs to know of the machine and of the thread's user, found once for all paths of a request.
// The temporary folder is made when it is first asked for.
struct Surroundings {
    const std::string& temporaryFolder() const {
        if (!m_temporaryFolder)
            m_temporaryFolder = platform::temporaryFolder();
        return *m_temporaryFolder;
    }

    std::vector<platform::Account> accounts = platform::accounts();
    std::string ownHome = platform::currentAccount().home;

private:
    mutable std::optional<std::string> m_temporaryFolder;
};

bool isInAHomeBut(const std::string& path, const std::string* own, const std::vector<platform::Account>& accounts,
                  const std::string& ownHome) {
    const auto isIn = [&](const std::string& home) {
        return (!own || home != *own) && utils::CFileUtils::homeHolds(home, path);
    };
    return std::ranges::any_of(accounts, [&](const auto& account) { return isIn(account.home); }) || isIn(ownHome);
}

// Of the library's machine folder only the package store is a place, whatever token leads there.
bool isLibrarysOwn(const std::string& path) {
    const auto& places = context().m_helperPlaces;
    return !places.libraryFolder.empty() && platform::isWithin(path, places.libraryFolder) &&
           std::ranges::none_of(places.library,
                                [&](const std::string& store) { return platform::isWithin(path, store); });
}

bool isAProductsProgram(const std::string& path) {
    return std::ranges::any_of(context().m_helperPlaces.installFolders,
                               [&](const std::string& folder) { return isProductsProgram(path, folder); });
}

// The shallowest place that holds `path`, so that the most of the way is checked. The process's private temporary
// folder is none: the helper reads for the process only what the process may read itself.
std::optional<std::string> placeOf(const std::string& path) {
    const auto& places = context().m_helperPlaces;
    if (isLibrarysOwn(path) || isAProductsProgram(path))
        return std::nullopt;
    std::optional<std::string> found;
    const auto consider = [&](const std::string& place) {
        if (platform::isWithin(path, place) && (!found || place.size() < found->size()))
            found = place;
    };
    std::ranges::for_each(places.library, consider);
    std::ranges::for_each(places.tokens, consider);
    std::ranges::for_each(places.products, consider);
    return found;
}

// The folder that a question starts from: the deepest of the root, the own home and the private temporary folder
// that holds `path`. Each is taken as it is, its own links included.
std::optional<std::string> lookoutOf(const std::string& path, const Surroundings& around) {
    auto found = platform::root();
    for (const auto& folder : {around.ownHome, around.temporaryFolder()}) {
        if (platform::isWithin(path, folder) && folder.size() > found.size())
            found = folder;
    }
    return found;
}

// Why the way from `trusted` to `path` is not the helper's, or null.
const char* bentWay(const std::string& trusted, const std::string& path, bool isItemChecked) {
    if (platform::isWithin(trusted, path))
        return nullptr;  // the trusted folder itself, taken as it is
    platform::Place::Stop stop;
    const auto place = platform::Place::reach(trusted, path, stop);
    std::optional<struct stat> item;
    if (place) {
        item = platform::factsOf(*place);
        stop.code = item ? 0 : errno;
    }
    switch (stop.code) {
    case 0:
        return S_ISLNK(item->st_mode) && isItemChecked ? "is reached through a link" : nullptr;
    case ENOENT:
    case ENOTDIR:
        return nullptr;  // nothing is there; the helper finds as much
    case ELOOP:
        return "is reached through a link";
    case EACCES:
        // Hidden from the process by the superuser, not by a user; a trusted folder that it cannot open holds nothing
        // that it could have bent.
        if (stop.folderOwner == kSuperuser || stop.folderOwner == static_cast<uid_t>(-1))
            return nullptr;
        [[fallthrough]];
    default:
        return "cannot be examined on its way";
    }
}

// Why the helper may not be given `path`, or null. Without `walksWay` only what the path's text decides is judged, for
// an entry of a folder whose way was walked already.
const char* whyRefused(const std::string& path, Reach reach, const Surroundings& around, bool walksWay = true) {
    const auto components = componentsOf(path);
    if (!components)
        return "is not a plain absolute path";
    if (!platform::isWithin(path, platform::root()))
        return "lies outside the root";
    const bool isLook = reach == Reach::Look || reach == Reach::Read;
    if (isInAHomeBut(path, isLook ? &around.ownHome : nullptr, around.accounts, around.ownHome))
        return isLook ? "lies in another account's home" : "lies in a home";
    const auto trusted = isLook ? lookoutOf(path, around) : placeOf(path);
    if (!trusted)
        return "lies in none of the helper's places";
    const bool isItemChecked = reach == Reach::Read || reach == Reach::Act || reach == Reach::Make;
    return walksWay ? bentWay(*trusted, path, isItemChecked) : nullptr;
}

thread_local ForExtension* forExtension = nullptr;
thread_local OwnRights* ownRights = nullptr;

// What the user's own records may name only where the helper placed it: a change, or a new item where something the
// process can see stands already. Where nothing stands, or the process cannot tell, the helper decides.
bool isChange(Reach reach, const std::string& path) {
    struct stat facts {};
    return reach == Reach::Act || reach == Reach::Unlink ||
           (reach == Reach::Make && ::lstat(path.c_str(), &facts) == 0);
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    return path;
}

}  // namespace

ForExtension::ForExtension(std::string name, const std::set<std::string>& placed,
                           const std::set<std::string>& placedForOthers)
    : m_name(std::move(name)), m_outer(forExtension) {
    for (const auto& path : placedForOthers) {
        if (!placed.contains(path))
            m_sharedByOthers.insert(withoutTrailingSlash(path));
    }
    forExtension = this;
}

ForExtension::~ForExtension() {
    forExtension = m_outer;
}

std::string ForExtension::name() {
    return forExtension ? forExtension->m_name : std::string();
}

bool ForExtension::isSharedByOthers(const std::string& path) {
    return forExtension && forExtension->m_sharedByOthers.contains(withoutTrailingSlash(path));
}

OwnRights::OwnRights(std::set<std::string> allowed) : m_outer(ownRights) {
    while (!allowed.empty()) {
        auto node = allowed.extract(allowed.begin());
        node.value() = withoutTrailingSlash(std::move(node.value()));
        m_allowed.insert(std::move(node));
    }
    ownRights = this;
}

OwnRights::~OwnRights() {
    ownRights = m_outer;
}

namespace {

KivoStatus judge(const char* call, const std::string& path, Reach reach, const char* why) {
    if (!why && ownRights && !ownRights->allows(withoutTrailingSlash(path)) && isChange(reach, path))
        why = "comes from the user's own records, and the machine's do not say that the helper placed it";
    if (!why) {
        // What the helper makes anew in this call, a stage folder among it, is the call's own to move or take away.
        if (ownRights && reach == Reach::Make)
            ownRights->allow(withoutTrailingSlash(path));
        return kSuccess;
    }
    addReturnData(kReturnSourcePath, path);
    logError("CKivoElevateClient::%s: the helper is not asked, \"%s\" %s", call, path.c_str(), why);
    return kErrOutsideHelperPlaces;
}

}  // namespace

KivoStatus admit(const char* call, const std::string& path, Reach reach) {
    return judge(call, path, reach, whyRefused(path, reach, Surroundings()));
}

bool wouldAdmit(const std::string& path, Reach reach) {
    return !whyRefused(path, reach, Surroundings()) &&
           !(ownRights && !ownRights->allows(withoutTrailingSlash(path)) && isChange(reach, path));
}

KivoStatus admitEntries(const char* call, const std::string& folder, std::span<const std::string> names, Reach reach) {
    const Surroundings around;
    if (const char* why = whyRefused(folder, reach, around))
        return judge(call, folder, reach, why);
    const auto prefix = withoutTrailingSlash(folder) + '/';
    for (const auto& name : names) {
        const auto entry = prefix + name;
        const char* why = platform::isPlainName(name) ? whyRefused(entry, reach, around, false) : "is not a plain name";
        if (const auto status = judge(call, entry, reach, why); status < 0)
            return status;
    }
    return kSuccess;
}

KivoStatus admitMove(const char* call, const std::string& source, const std::string& destination) {
    if (const auto status = admit(call, source, Reach::Unlink); status < 0)
        return status;
    if (ownRights)
        ownRights->allow(withoutTrailingSlash(destination));
    return admit(call, destination, Reach::Unlink);
}

// Judged in the one form that the file operations reach; a path that has none may stand for anything.
bool isProductsProgram(const std::string& path, const std::string& installFolder) {
    const auto folderForm = CUtility::oneFormOf(installFolder);
    const auto pathForm = CUtility::oneFormOf(path);
    if (!folderForm || !pathForm)
        return folderForm.has_value();
    return isProductsProgramKey(utils::CStringUtil::toLower(*pathForm), utils::CStringUtil::toLower(*folderForm));
}

bool isProductsProgramKey(std::string_view key, std::string_view installFolderKey) {
    if (!platform::isWithin(key, installFolderKey))
        return false;
    if (key.size() == installFolderKey.size())
        return true;
    const auto start = installFolderKey.size() + 1;
    return key.substr(start, key.find('/', start) - start).ends_with(".app");
}

bool isInAHome(const std::string& path) {
    return isInAHomeBut(path, nullptr, platform::accounts(), platform::currentAccount().home);
}

std::vector<std::string> machineWide(const std::vector<std::string>& folders) {
    std::vector<std::string> found;
    for (const auto& folder : folders) {
        const bool isMachines =
            componentsOf(folder) && platform::isWithin(folder, platform::root()) && !isInAHome(folder);
        if (isMachines && std::ranges::find(found, folder) == found.end())
            found.push_back(folder);
    }
    return found;
}

}  // namespace CORVANE_KIVO::HelperPlaces

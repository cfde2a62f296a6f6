// Where the privileged helper may be asked to act. The helper has rights that the process lacks, so a path that a
// user could have bent (a link planted on the way, a folder of another account) must never reach it. The places are
// plain process state (CLibraryContext::m_helperPlaces) that the manager and the products fill.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO::HelperPlaces {

// How a request reaches its path.
enum class Reach {
    Look,    // a question about the item: below the root and in no other account's home
    Read,    // the source of a copy: as Look, and the item itself is no link
    Act,     // a change of the item: inside a place, in no home, and the item itself is no link
    Make,    // a new item, or a copy over one: as Act, and the helper decides what it may write over
    Unlink,  // a removal or rename, which takes a link as a link: inside a place and in no home
};

// kSuccess when the helper may be given `path`; otherwise kErrOutsideHelperPlaces, logged with `call`, and the path
// in the return data. No component below the trusted folder (the place, or the root for Look and Read) may be a
// link; one that the process cannot examine must lie in a folder of the superuser's. The helper still reaches the
// path without following links, which closes the time between this check and its act.
KivoStatus admit(const char* call, const std::string& path, Reach reach);

// Whether admit() would give kSuccess, asked ahead of a request that is yet to be chosen: nothing is logged or noted.
bool wouldAdmit(const std::string& path, Reach reach);

// The same for entries of `folder`, each under its own name, for a request in which the helper takes each entry without
// following a link and replaces none: the way to the folder is examined once, and each entry is judged by what its path
// alone decides, its name being one plain component. The folder itself is not changed, and is not noted.
KivoStatus admitEntries(const char* call, const std::string& folder, std::span<const std::string> names, Reach reach);

// The same for a rename, whose destination a scope of OwnRights allows when it allows the source.
KivoStatus admitMove(const char* call, const std::string& source, const std::string& destination);

// While one lives, this thread's requests act for one extension of the calling account: those that place an item name
// it, so that the helper records what it placed for that extension. It also knows which paths the helper's record
// names for that extension of this account and of others. Scopes nest.
class ForExtension {
public:
    ForExtension(std::string name, const std::set<std::string>& placed, const std::set<std::string>& placedForOthers);
    ~ForExtension();
    ForExtension(const ForExtension&) = delete;
    ForExtension& operator=(const ForExtension&) = delete;

    // Empty outside every scope.
    static std::string name();
    // Whether the helper placed the item at `path` for the same extension of another account and not for this one: an
    // install shares it rather than sets it aside, which only the helper's own rows would allow.
    static bool isSharedByOthers(const std::string& path);

private:
    std::string m_name;
    std::set<std::string> m_sharedByOthers;
    ForExtension* m_outer;
};

// While one lives, this thread may ask the helper to take away or change only the paths that it allows: those that the
// machine database records as placed by the helper for this user's extension. Other paths of a record come from the
// user's own database, and are acted on with the caller's own rights alone; asking for one gives
// kErrOutsideHelperPlaces. A new item may be asked for where nothing stands, or where the process cannot tell: the
// helper writes over nothing that it did not place for the user, and the scope then allows that path too.
class OwnRights {
public:
    // The paths are taken over, as a removal may hold many thousands.
    explicit OwnRights(std::set<std::string> allowed);
    ~OwnRights();
    OwnRights(const OwnRights&) = delete;
    OwnRights& operator=(const OwnRights&) = delete;

    bool allows(const std::string& path) const { return m_allowed.contains(path); }
    void allow(const std::string& path) { m_allowed.insert(path); }

private:
    std::set<std::string> m_allowed;
    OwnRights* m_outer;
};

// Whether `path` is a product's install folder, whose name `installFolder` is, or lies in a program bundle in it.
// Letter case does not matter.
bool isProductsProgram(const std::string& path, const std::string& installFolder);
// The same for a path and a folder that are each in their one form and in lower case already.
bool isProductsProgramKey(std::string_view key, std::string_view installFolderKey);

// Whether `path` lies in the home folder of one of the machine's accounts.
bool isInAHome(const std::string& path);

// Of absolute folders, those below the root and in no home, in their order and each once.
std::vector<std::string> machineWide(const std::vector<std::string>& folders);

}  // namespace CORVANE_KIVO::HelperPlaces

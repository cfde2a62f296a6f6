// Where the privileged helper may be asked to act. The helper has rights that the process lacks, so a path that a
// user could have bent (a link planted on the way, a folder of another account) must never reach it. The places are
// plain process state (CLibraryContext::m_helperPlaces) that the manager and the products fill.
#pragma once

#include <set>
#include <span>
#include <string>
#include <vector>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO::HelperPlaces {

// How a request reaches its path.
enum class Reach {
    Look,    // a question about the item: below the root and in no other account's home
    Read,    // the source of a copy: as Look, and the item itself is no link
    Act,     // a change of the item: inside a place, in no home, and the item itself is no link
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

// While one lives, the paths that this thread's requests ask the helper to change are noted in it, so that an install
// can record what the helper placed for it. Scopes nest; the innermost notes.
class NotedChanges {
public:
    NotedChanges();
    ~NotedChanges();
    NotedChanges(const NotedChanges&) = delete;
    NotedChanges& operator=(const NotedChanges&) = delete;

    const std::set<std::string>& paths() const { return m_paths; }
    void note(const std::string& path) { m_paths.insert(path); }
    // What was noted at or below `from` is noted below `to` instead, as a rename leaves it.
    void move(const std::string& from, const std::string& to);

private:
    std::set<std::string> m_paths;
    NotedChanges* m_outer;
};

// While one lives, this thread may ask the helper to change only the paths that it allows: those that the machine
// database records as placed by the helper for this user's extension. Other paths of a record come from the user's own
// database, and are acted on with the caller's own rights alone; asking for one gives kErrOutsideHelperPlaces.
class OwnRights {
public:
    explicit OwnRights(const std::set<std::string>& allowed);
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

// Whether `path` lies in the home folder of one of the machine's accounts.
bool isInAHome(const std::string& path);

// Of absolute folders, those below the root and in no home, in their order and each once.
std::vector<std::string> machineWide(const std::vector<std::string>& folders);

}  // namespace CORVANE_KIVO::HelperPlaces

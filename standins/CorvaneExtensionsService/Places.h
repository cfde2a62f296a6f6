// Where the helper makes items for an account other than the superuser: the machine's folders that extensions install
// to, as the machine's own layout names them. Nothing that an account sends widens them.
#pragma once

#include <string>
#include <vector>

namespace helper {

// The rule, with what it needs of the machine found once. A path is a place when it is one of these folders or lies
// below it, and lies in no account's home: the machine's Library/Application Support, but for the library's own folder
// there, of which only the package store and what it holds are; the machine's fonts, its system folder and the users'
// shared folder; and what lies in the products' install folders below Applications, but not in a program bundle
// (*.app).
class Places {
public:
    Places();

    bool holds(const std::string& path) const;

    // Whether the path names one of the machine's lists that the hosts read and that each account's own calls rewrite
    // for all: the web player's trust file for all users, and a host's list of the machine's plug-ins. An account's
    // new file may take the place of one that anybody wrote there.
    bool isSharedList(const std::string& path) const;

private:
    std::vector<std::string> m_homes;
    std::string m_applications;
    std::string m_library;  // of the library's own, in Application Support
    std::vector<std::string> m_folders;
    std::string m_trustFile;
    std::string m_pluginLists;
};

}  // namespace helper

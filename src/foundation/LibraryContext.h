#pragma once

#include <set>
#include <string>
#include <vector>

#include "KivoCoreLib.h"
#include "foundation/TokenManager.h"
#include "foundation/User.h"

namespace CORVANE_KIVO {

// The plain state of the process between start-up and tear-down. The manager fills it and every layer may read it.
// The flags change while the process runs, so they are read at each use and never kept. There is no lock: the
// exported calls and the download thread take turns.
struct CLibraryContext {
    // The signed-in user's row in one database.
    struct UserRow {
        int id = -1;
        bool isMissing = false;  // the row could not be written yet
    };

    static CLibraryContext& getInstance();

    // Puts every field back to its first value and empties the return data.
    static void reset();

    // Looks a machine token up; see CKivoTokenManager::getTokenValue.
    KivoStatus getSharedTokenValue(const std::string& token, std::string& value) const;

    // The value of "$userhomefolder"; empty before start-up. A home folder has no second, network form here.
    std::string gethomeFolder() const;

    UserRow& currentUser(DbType type) { return type == DbType::System ? m_systemDBUser : m_userDBUser; }

    // The folders in which the privileged helper may be asked to act, by who named them. Each is trusted as it is,
    // its own links included; what lies below one is checked at each request.
    struct HelperPlaces {
        std::vector<std::string> library;  // the machine's package store, the one folder of the library's own
        std::vector<std::string> tokens;   // the machine-wide values of the machine's tokens
        std::set<std::string> products;    // the machine-wide values of the products' tokens, of every product met
        // No place reaches into these: the library's machine folder but for its package store, whose databases the
        // helper writes only through its database request, and the products' install folders themselves with the
        // program bundles in them.
        std::string libraryFolder;
        std::set<std::string> installFolders;
    };

    // Who calls.
    std::string m_sourceName;
    std::string m_sourceVersion;
    std::string m_locale = "en_US";
    std::string m_sessionId;

    // How the process runs.
    bool m_isRunningAsRoot = false;
    bool m_isSysteDBReadOnly = false;  // the installer's custom hook runs: only the system database is open
    bool m_isProd = false;

    // What lower layers tell the manager.
    bool m_isNewSystemDB = false;          // the system database's tables were made during this start-up
    bool m_isProductTableUpToDate = true;  // false while a product's row waits for the privileged helper
    bool m_isVirtualProductSaved = true;
    bool m_isPPListEmptyInDAVU = false;  // the extension being installed requires no product

    CKivoTokenManager m_tokenManager;
    std::vector<CKivoUser> m_machineUsersInfo;
    UserRow m_userDBUser;
    UserRow m_systemDBUser;
    HelperPlaces m_helperPlaces;

    std::string m_systemZentuStorePath;
    std::string m_userZentuStorePath;
    std::string m_systemSharedZentuStorePath;
    std::string m_userSharedZentuStorePath;
    std::string m_userTempFolderPath;
    std::string m_systemDBFolderPath;
    std::string m_userDBFolderPath;
    std::string m_systemDBFilePath;
    std::string m_userDBFilePath;
    std::string m_lumoConfigFolderPath;
    std::string m_localLumoConfigPath;
    std::string m_logFolderPath;
};

// Short for CLibraryContext::getInstance().
inline CLibraryContext& context() {
    return CLibraryContext::getInstance();
}

}  // namespace CORVANE_KIVO

#pragma once

#include <memory>

#include "database/DatabaseManager.h"
#include "integrity/HashManager.h"
#include "manager/DatabaseSetUp.h"
#include "manager/DownloadThread.h"
#include "manager/KivoInitCallback.h"
#include "manager/LocalLumoConfig.h"
#include "manager/Preferences.h"
#include "manager/ProductSync.h"
#include "manager/UserSession.h"
#include "manager/migrations/AccountMigration.h"
#include "network/NetworkManager.h"

namespace CORVANE_KIVO {

// Owns what lives from start-up to tear-down and no lower layer needs; the rest of that state is in CLibraryContext
// and CProductCatalogue. It does no work itself: each collaborator has one job, and one that needs no state is a
// namespace of functions, such as StartUp. Callers hold libraryMutex().
class CExtensionManager {
public:
    static CExtensionManager& getInstance();

    // The first step of a tear-down. It makes no instance.
    static void stopDownload();

    // Destroys the instance, and puts the context, the catalogue and the shared event builder back to their first
    // state. The database class is terminated before it.
    static void terminate();

    CKivoInitCallback& initCallback() { return m_initCallback; }
    Preferences& preferences() { return m_preferences; }
    UserSession& userSession() { return m_userSession; }
    AccountMigration& accountMigration() { return m_accountMigration; }
    DatabaseSetUp& databaseSetUp() { return m_databaseSetUp; }
    LocalLumoConfig& localLumoConfig() { return m_localLumoConfig; }
    ProductSync& productSync() { return m_productSync; }
    DownloadThread& downloadThread() { return m_downloadThread; }
    const std::shared_ptr<DatabaseManager>& databaseManager() const { return m_databaseManager; }

    // It has no services before KivoInit.
    HashManager& hashManager() { return m_hashManager; }

    // Null before KivoInit.
    std::shared_ptr<CNetworkManager>& networkManager() { return m_networkManager; }

private:
    CExtensionManager();

    CKivoInitCallback m_initCallback;
    Preferences m_preferences;
    UserSession m_userSession;
    AccountMigration m_accountMigration;
    DatabaseSetUp m_databaseSetUp;
    LocalLumoConfig m_localLumoConfig;
    ProductSync m_productSync;
    std::shared_ptr<DatabaseManager> m_databaseManager;
    HashManager m_hashManager;
    std::shared_ptr<CNetworkManager> m_networkManager;
    DownloadThread m_downloadThread;
};

// Short for CExtensionManager::getInstance().
inline CExtensionManager& manager() {
    return CExtensionManager::getInstance();
}

}  // namespace CORVANE_KIVO

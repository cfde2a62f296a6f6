#include "manager/ExtensionManager.h"

#include <utility>

#include "analytics/KivoAnalytics.h"
#include "database/KivoDBWrapper.h"
#include "extensions/KivoExtensionEngine.h"
#include "foundation/LibraryContext.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {
namespace {

// Only terminate() destroys it: when the process ends, what it uses may be gone already.
CExtensionManager* instance = nullptr;

}  // namespace

CExtensionManager::CExtensionManager() : m_databaseManager(std::make_shared<DatabaseManager>(database())) {
    setExtensionEngine(std::make_unique<CKivoExtensionEngine>());
}

CExtensionManager& CExtensionManager::getInstance() {
    if (!instance)
        instance = new CExtensionManager;
    return *instance;
}

void CExtensionManager::stopDownload() {
    if (instance)
        instance->m_downloadThread.stop();
}

void CExtensionManager::terminate() {
    delete std::exchange(instance, nullptr);
    CProductCatalogue::reset();
    resetAnalyticsInstance();
    CLibraryContext::reset();
}

}  // namespace CORVANE_KIVO

#include "integrity/DbService.h"

#include "KivoSettings.h"
#include "database/DatabaseManager.h"
#include "foundation/Log.h"
#include "integrity/MoroCipher.h"

namespace CORVANE_KIVO {
namespace {

utils::MoroPocoCipher storedHashCipher() {
    using namespace settings;
    return {{kHashKey, sizeof kHashKey - 1}, {kHashIv, sizeof kHashIv - 1}, "aes-256-cbc"};
}

void logFailedSave(const char* step, const std::string& pluginId, KivoStatus status) {
    logError("DbService::savePluginHash: %s() failed for extId %s, status = %d!", step, pluginId.c_str(), status);
}

}  // namespace

HashResponse DbService::getPluginHash(const std::string& pluginId, const std::string& version) {
    std::string stored;
    if (const auto status = m_database->getPluginHash(pluginId, version, stored); status < 0) {
        logError("DbService::getPluginHash: failed for extension %s, status = %d!", pluginId.c_str(), status);
        return {{status}};
    }
    auto [status, hash] = storedHashCipher().decryptString(stored);
    return {std::move(status), std::move(hash)};
}

MoroStatus DbService::savePluginHash(const std::string& pluginId, const std::string& version, const std::string& hash) {
    const auto [encryption, stored] = storedHashCipher().encryptString(hash);
    if (encryption.failed()) {
        logFailedSave("encryptString", pluginId, encryption.status);
        return encryption;
    }
    const auto status = m_database->savePluginHash(pluginId, version, stored);
    if (status < 0)
        logFailedSave("savePluginHash", pluginId, status);
    return {status};
}

MoroStatus DbService::removePluginHash(const std::string& pluginId, const std::string& version) {
    return {m_database->removePluginHash(pluginId, version)};
}

}  // namespace CORVANE_KIVO

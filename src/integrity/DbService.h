#pragma once

#include <memory>
#include <string>
#include <utility>

#include "integrity/HashService.h"

namespace CORVANE_KIVO {

class DatabaseManager;

// The hashes computed at install time. They are kept in the system database, encrypted with the build's key.
class DbService final : public HashService {
public:
    explicit DbService(std::shared_ptr<DatabaseManager> database) : m_database(std::move(database)) {}

    HashResponse getPluginHash(const std::string& pluginId, const std::string& version) override;
    MoroStatus savePluginHash(const std::string& pluginId, const std::string& version,
                              const std::string& hash) override;
    MoroStatus removePluginHash(const std::string& pluginId, const std::string& version) override;

private:
    std::shared_ptr<DatabaseManager> m_database;
};

}  // namespace CORVANE_KIVO

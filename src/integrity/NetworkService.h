#pragma once

#include <memory>
#include <string>
#include <utility>

#include "brindle/JsonValue.h"
#include "integrity/HashService.h"

namespace CORVANE_KIVO {

class CNetworkManager;

// The hashes that the back-end service publishes. They can only be read: saving and removing do nothing.
class NetworkService final : public HashService {
public:
    explicit NetworkService(std::shared_ptr<CNetworkManager> client) : m_client(std::move(client)) {}

    // When the call fails, the hash is the service's error document.
    HashResponse getPluginHash(const std::string& pluginId, const std::string& version) override;
    MoroStatus savePluginHash(const std::string&, const std::string&, const std::string&) override { return {}; }
    MoroStatus removePluginHash(const std::string&, const std::string&) override { return {}; }

private:
    std::shared_ptr<CNetworkManager> m_client;
};

namespace utils::CNetworkResponseParser {

// The digest in the member "fileHash".
std::pair<MoroStatus, std::string> getPluginHashFromResponse(const std::string& body);

}  // namespace utils::CNetworkResponseParser

namespace utils::CJsonUtils {

// After a failure the value holds what was read so far.
std::pair<MoroStatus, brindle::serialize::JsonValue> jsonDecode(const std::string& json);

}  // namespace utils::CJsonUtils

}  // namespace CORVANE_KIVO

/*
 * Asks the network client for the published hash of a plug-in version and extracts the digest from
 * the JSON reply. The reply passes three gates in turn: the status of the call, a body that is not
 * empty, and the parsing with the lookup of the member. The first that fails decides the status
 * returned.
 */
#include "integrity/NetworkService.h"

#include <sstream>

#include "brindle/JsonDecode.h"
#include "foundation/Log.h"
#include "foundation/PlatformUtils.h"
#include "integrity/HashValidator.h"
#include "network/NetworkManager.h"

namespace CORVANE_KIVO {

namespace json = brindle::serialize;

HashResponse NetworkService::getPluginHash(const std::string& pluginId, const std::string& version) {
    const auto [response, body] = m_client->getPluginFilesHashResponse(pluginId, version);
    // The body travels in the hash field here, so a caller must look at the status before using
    // the hash.
    if (response.status.failed())
        return {response.status, body, response.requestIds};
    // Keeps an empty reply distinct from one that is not valid JSON.
    if (body.empty())
        return {{kErrEmptyResponse}};
    const auto [status, hash] = utils::CNetworkResponseParser::getPluginHashFromResponse(body);
    return {status, hash, response.requestIds};
}

std::pair<MoroStatus, std::string> utils::CNetworkResponseParser::getPluginHashFromResponse(const std::string& body) {
    auto [status, document] = CJsonUtils::jsonDecode(body);
    if (status.failed())
        return {status, ""};
    try {
        // A member "x.ab12" gives "ab12". A MismatchedType thrown on the way ends below with the
        // same code as unparsable text, so only the message tells the two apart.
        return {{}, CHashValidator::digestOf(document.GetMap()["fileHash"].GetString())};
    } catch (const json::MismatchedType&) {
        const auto reason = CPlatformUtils::GetLastSystemApiErrorString(-1);
        logError("CNetworkResponseParser::getPluginHashFromResponse: failed to parse json, value does not exist, "
                 "Last error: %s",
                 reason.c_str());
        return {{kErrJsonValueMissing, 0, reason}, ""};
    }
}

std::pair<MoroStatus, json::JsonValue> utils::CJsonUtils::jsonDecode(const std::string& text) {
    std::istringstream stream(text);
    json::JsonValue value;
    json::JsonParseError error;
    if (json::JsonDecode(value, stream, error))
        return {MoroStatus{}, std::move(value)};

    const auto message = "CJsonUtils::jsonDecode: Unable to parse " + text + ", error is " + error.message;
    logError("%s", message.c_str());
    return {MoroStatus{kErrJsonValueMissing, 0, message}, std::move(value)};
}

}  // namespace CORVANE_KIVO

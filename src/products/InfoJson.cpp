#include "products/InfoJson.h"

#include "brindle/JsonEncode.h"
#include "foundation/Enumerations.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO::CUtility {
namespace {

using brindle::serialize::JsonValue;

std::string encoded(JsonValue::List list) {
    std::string text;
    JsonEncode(JsonValue(std::move(list)), text);
    return text;
}

VersionsBySapCode chosenOf(const VersionsBySapCode& products, const std::vector<std::string>& codes) {
    VersionsBySapCode chosen;
    for (const auto& code : codes) {
        if (const auto product = products.find(code); product != products.end())
            chosen.insert(*product);
        else
            logInfo("CUtility::getProductInfoJson, Invalid sapcode found: %s", code.c_str());
    }
    return chosen;
}

const char* reasonCodeOf(const PluginInfo& plugin) {
    if (!plugin.isDisabled)
        return "";
    const bool lostItsHost = plugin.state == getExtensionStateString(ExtensionState::DisabledUninstall);
    return lostItsHost ? "orphanDisabled" : "userDisabled";
}

JsonValue::Map objectOf(const PluginInfo& plugin) {
    JsonValue::List hosts;
    for (const auto& [sapCode, version] : plugin.hosts)
        hosts.emplace_back(JsonValue::Map{{"SAPCode", sapCode}, {"version", version}});
    return {{"host", std::move(hosts)},
            {"id", plugin.id},
            {"installSource", plugin.installSource},
            {"name", plugin.name},
            {"reasonCode", reasonCodeOf(plugin)},
            {"state", plugin.isDisabled ? "disabled" : "enabled"},
            {"type", plugin.type == "HYLO" ? "HYLO" : "TARN"},
            {"versionString", plugin.versionString}};
}

}  // namespace

std::string getProductInfoJson(const VersionsBySapCode& products, const std::vector<std::string>& requestedCodes) {
    JsonValue::List list;
    for (const auto& [code, versions] : requestedCodes.empty() ? products : chosenOf(products, requestedCodes)) {
        list.emplace_back(
            JsonValue::Map{{"SAPCode", code}, {"versions", JsonValue::List(versions.begin(), versions.end())}});
    }
    return encoded(std::move(list));
}

std::string getPluginInfoJson(const std::vector<PluginInfo>& plugins) {
    JsonValue::List list;
    for (const auto& plugin : plugins)
        list.emplace_back(objectOf(plugin));
    return encoded(std::move(list));
}

}  // namespace CORVANE_KIVO::CUtility

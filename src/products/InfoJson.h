// The JSON texts in which the host gets the installed products and extensions.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace CORVANE_KIVO {

// One installed extension, as the host is told of it.
struct PluginInfo {
    struct Host {
        std::string sapCode;
        std::string version;
    };

    std::string id;  // from its descriptor or manifest
    std::string name;
    std::string versionString;
    std::string type;  // as it is stored
    bool isDisabled = false;
    std::string state;  // as it is stored; only read for a disabled one
    std::vector<Host> hosts;
    std::string installSource;
};

namespace CUtility {

using VersionsBySapCode = std::map<std::string, std::vector<std::string>>;

// The requested products that are known, or all when none is requested, each once and in the order of their codes.
std::string getProductInfoJson(const VersionsBySapCode& products, const std::vector<std::string>& requestedCodes);

std::string getPluginInfoJson(const std::vector<PluginInfo>& plugins);

}  // namespace CUtility
}  // namespace CORVANE_KIVO

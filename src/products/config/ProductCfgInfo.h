#pragma once

#include <string>
#include <vector>

#include "products/ProductTokenManager.h"

namespace CORVANE_KIVO {

// A "Product" entry of the remote configuration: the rules for one application from one of its versions on.
struct ProductCfgInfo {
    int id = -1;
    std::string name;
    std::string platform;  // in lower case
    std::string sapCode;
    std::string minVersion;
    ProductTokens data;
    std::vector<std::string> extensions;

    // The platform whose entries do not apply here.
    static constexpr char kWindows[] = "win";

    bool operator==(const ProductCfgInfo&) const = default;
};

}  // namespace CORVANE_KIVO

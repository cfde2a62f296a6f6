#pragma once

#include <functional>
#include <optional>
#include <string>

#include "products/Product.h"

namespace CORVANE_KIVO {

class HostRecord;

// What the configuration changes need to know of their extension, for one operation.
struct ChangeOwner {
    std::string name;
    std::function<Products(const std::string& family)> productsOf;  // those whose name begins so
    std::optional<std::string> otherHome{};                         // when it acts for another user than the process's
    // Null for an extension that keeps none: its changes are then applied and taken back whole.
    HostRecord* record = nullptr;
};

}  // namespace CORVANE_KIVO

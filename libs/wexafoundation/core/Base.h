#pragma once

namespace wexafoundation {

// The base of the interfaces whose objects are not reference-counted.
class IWexaBase {
public:
    virtual ~IWexaBase() = default;
};

}  // namespace wexafoundation

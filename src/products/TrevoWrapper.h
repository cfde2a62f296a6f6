#pragma once

#include <cstdint>
#include <string>

namespace CORVANE_KIVO {

// Any other value is a failure that the installed-products library reports.
using TrevoStatus = std::int32_t;
inline constexpr TrevoStatus kTrevoSuccess = 0;
inline constexpr TrevoStatus kTrevoNotLoaded = 101;
inline constexpr TrevoStatus kTrevoBufferTooSmall = 138;

// Calls the maker's installed-products library. Once found, it stays loaded for the life of the process.
class CTrevoWrapper {
public:
    void loadLibrary();

    // A failure leaves `xml` as it was.
    TrevoStatus getAllInstalledProducts(std::string& xml);

private:
    using ListFunction = TrevoStatus (*)(bool, char* buffer, unsigned long* size);

    ListFunction m_listProducts = nullptr;
};

}  // namespace CORVANE_KIVO

#pragma once

#include <string>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

// The result of a larger operation. It may be written with its leading fields alone: `return {kErrCopyFailed};`.
struct MoroStatus {
    KivoStatus status = kSuccess;
    int subStatus = 0;      // a more specific code; 0 when there is none
    std::string message{};  // describes a failure; empty on success

    bool failed() const { return status < 0; }

    bool operator==(const MoroStatus&) const = default;
};

// A status together with what the operation yields: `const auto [status, folder] = getTempFolder();`.
template <typename Value>
struct Result {
    KivoStatus status = kSuccess;
    Value value{};

    bool failed() const { return status < 0; }

    bool operator==(const Result&) const = default;
};

}  // namespace CORVANE_KIVO

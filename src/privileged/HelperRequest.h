#pragma once

#include <string_view>
#include <variant>
#include <vector>

namespace CORVANE_KIVO {

// A call of the privileged helper. It refers to its texts and does not own them.
struct HelperRequest {
    struct Parameter {
        const char* key;
        std::variant<std::string_view, bool> value;
    };

    // Whether every text is UTF-8. Nothing else may be sent: the decoder on the way is lenient, and would hand the
    // superuser a "/" or a quote for an overlong sequence that no check here has seen as one.
    bool isWellFormed() const;

    const char* call;
    std::vector<Parameter> parameters;
};

}  // namespace CORVANE_KIVO

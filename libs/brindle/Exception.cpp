#include "brindle/Exception.h"

namespace brindle {
namespace {

class RequireException : public Exception {
public:
    RequireException() : Exception("require failed") {}
};

}  // namespace

void detail::ThrowRequireException() {
    throw RequireException();
}

}  // namespace brindle

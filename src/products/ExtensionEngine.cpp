#include "products/ExtensionEngine.h"

#include <stdexcept>
#include <utility>

namespace CORVANE_KIVO {
namespace {

std::unique_ptr<const ExtensionEngine> s_engine;

}  // namespace

void setExtensionEngine(std::unique_ptr<const ExtensionEngine> engine) {
    s_engine = std::move(engine);
}

const ExtensionEngine& extensionEngine() {
    if (!s_engine)
        throw std::logic_error("no extension engine is set");
    return *s_engine;
}

}  // namespace CORVANE_KIVO
